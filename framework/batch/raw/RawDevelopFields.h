#ifndef CORVANE_RAWDEVELOPFIELDS_H
#define CORVANE_RAWDEVELOPFIELDS_H
// Where the raw development dialogs keep their own values in a settings
// record (CBCT_EditData): the two factors are the grey-point ratios, the
// two leading flags the colour-space and saturation Default boxes, and
// four of the further values the saturation slider position, the
// grey-point flag and the picked point. Copies of the record carry them.
#include "CBCT_EditData.h"

namespace raw_fields {

inline double& GreyRatio1(CBCT_EditData& e)
{
    return e.m_dFactor1;
}  // red to green
inline double& GreyRatio2(CBCT_EditData& e)
{
    return e.m_dFactor2;
}  // blue to green
inline int& ColorSpaceDefault(CBCT_EditData& e)
{
    return e.m_nRawFlag1;
}
inline int& SaturationDefault(CBCT_EditData& e)
{
    return e.m_nRawFlag2;
}
inline int& ContrastValue(CBCT_EditData& e)
{
    return e.m_nRawContrast;
}
inline int& SaturationPosition(CBCT_EditData& e)
{
    return e.m_nFurther[0];
}
inline int& GreyFlag(CBCT_EditData& e)
{
    return e.m_nFurther[1];
}
inline int& PickX(CBCT_EditData& e)
{
    return e.m_nFurther[2];
}
inline int& PickY(CBCT_EditData& e)
{
    return e.m_nFurther[3];
}
inline int& DevelopEngine(CBCT_EditData& e)
{
    return e.m_nDevelopEngine;
}

}  // namespace raw_fields

#endif
