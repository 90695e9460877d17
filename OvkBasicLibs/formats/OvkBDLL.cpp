/*
 * Gives progress and error reporting defaults that return success and show nothing, with a range
 * of 0 to 0 and no cancelling. Begin only sets a flag, which the destructor tests to decide
 * whether End has to run.
 */
#include "OvkBDLL.h"

OvkBResult OvkBProgress::Begin()
{
    m_started = 1;
    return kOvkBOk;
}

OvkBResult OvkBProgress::End()
{
    return kOvkBOk;
}

OvkBResult OvkBProgress::SetRange(int, int)
{
    return kOvkBOk;
}

OvkBResult OvkBProgress::Step(int)
{
    return kOvkBOk;
}

OvkBResult OvkBProgress::GetRange(int* first, int* last)
{
    if (first)
        *first = 0;
    if (last)
        *last = 0;
    return kOvkBOk;
}

OvkBResult OvkBProgress::SetRange2(int, int)
{
    return kOvkBOk;
}

bool OvkBProgress::IsCancelled()
{
    return false;
}

OvkBProgress::~OvkBProgress()
{
    // The base End, not an override: a derived object is already gone here.
    if (m_started)
        OvkBProgress::End();
}

OvkBResult OvkBError::Report(int, int)
{
    return kOvkBOk;
}

OvkBResult OvkBError::ReportEx(int, int)
{
    return kOvkBOk;
}
