#include "OvkZTccbSection.h"

#include "OvkZTccbLocal.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string.h>
#include <vector>

#include "OvkZKeyTable.h"
#include "OvkZScratch.h"

// Tile sharing. Two blocks are merged only through OvkZMemVirtual::Unify,
// which compares check sums before bytes and, when the bytes match, moves one
// reference over to the block it keeps; every cell being handled that named
// either block is then pointed at the kept one. Each cell holds exactly one
// reference, so cells this pass does not touch stay valid whichever block
// they name.
//
// Up to 29 candidates are compared pair by pair. From 30 on, the candidates
// are spread over 2,048 buckets by check sum and compared only within a
// bucket, sorted by block index so that tiles already sharing a block are
// passed over as a run.

// Bucket element: the list links, then tile column, tile row, block index.
struct _OVKZTCCBSECTION_OPTIMIZE_TMP_BUFF {
    int32_t column;
    int32_t row;
    int32_t block;
};

namespace {
namespace ovkz_tccb_optimize {

using OvkZTccbLocal::Intersect;

typedef _OVKZTCCBSECTION_OPTIMIZE_TMP_BUFF Candidate;
typedef OvkZListElementTemplate<Candidate> BucketElement;

const int kPairwiseLimit = 29;
const int kBuckets = 2048;

// A growable array of candidates that reports a failed allocation instead
// of throwing.
class Candidates {
public:
    explicit Candidates(int64_t capacity) : m_capacity(capacity)
    {
        if (capacity > 0 && static_cast<uint64_t>(capacity) <= SIZE_MAX / sizeof(Candidate))
            m_items = new (std::nothrow) Candidate[static_cast<size_t>(capacity)];
    }
    ~Candidates() { delete[] m_items; }
    Candidates(const Candidates&) = delete;
    Candidates& operator=(const Candidates&) = delete;

    bool IsValid() const { return m_capacity <= 0 || m_items != nullptr; }
    void Add(int32_t column, int32_t row, int32_t block)
    {
        if (m_count < m_capacity)
            m_items[m_count++] = Candidate{column, row, block};
    }
    int64_t GetCount() const { return m_count; }
    Candidate& operator[](int64_t i) { return m_items[i]; }

private:
    Candidate* m_items = nullptr;
    int64_t m_count = 0;
    int64_t m_capacity;
};

int64_t TileCount(const OvkZRect& t)
{
    const int64_t w = static_cast<int64_t>(t.right) - t.left, h = static_cast<int64_t>(t.bottom) - t.top;
    return w > 0 && h > 0 ? w * h : 0;
}

OvkZRect Moved(const OvkZRect& r, int64_t dx, int64_t dy)
{
    auto sat = [](int64_t v) {
        return static_cast<int>(std::min<int64_t>(std::max<int64_t>(v, INT32_MIN), INT32_MAX));
    };
    return OvkZRect(sat(r.left + dx), sat(r.top + dy), sat(r.right + dx), sat(r.bottom + dy));
}

// Points a candidate's cell, and the candidate, at the block that remains.
// The cell exists already, so storing into it cannot fail.
void Retarget(OvkZTccb* buffer, Candidate* c, int32_t block)
{
    if (c->block == block)
        return;
    const OvkZResult r = buffer->SetTile(c->column, c->row, block);
    OVK_ASSERT(r == kOvkOk);
    (void)r;
    c->block = block;
}

// Whether a candidate takes part: with load clear, only resident blocks.
bool Eligible(OvkZMemVirtual* vm, int32_t block, bool load)
{
    return load || vm->IsResident(block);
}

void MergePairwise(OvkZMemVirtual* vm, OvkZTccb* a, Candidates& list, bool load, OvkZKeyTable* table)
{
    const int64_t n = list.GetCount();
    for (int64_t i = 0; i < n; ++i) {
        for (int64_t j = i + 1; j < n; ++j) {
            if (list[i].block == list[j].block)
                continue;
            const int32_t u = vm->Unify(list[i].block, list[j].block, load, table);
            if (u < 0)
                continue;
            Retarget(a, &list[i], u);
            Retarget(a, &list[j], u);
        }
    }
}

OvkZResult MergeBucket(OvkZMemVirtual* vm, OvkZTccb* a, OvkZList& bucket, bool load, OvkZKeyTable* table)
{
    const int n = bucket.GetCount();
    OvkZScratchBuffer scratch(static_cast<size_t>(n) * sizeof(Candidate));
    Candidate* items = static_cast<Candidate*>(scratch.get());
    if (!items)
        return kOvkErrNoMemory;
    int k = 0;
    for (OvkZListElement* e = bucket.GetHead(); e && e != bucket.End(); e = e->GetNext())
        items[k++] = static_cast<BucketElement*>(e)->GetValue();
    std::stable_sort(items, items + n, [](const Candidate& x, const Candidate& y) { return x.block < y.block; });
    for (int i = 0; i + 1 < n;) {
        bool merged = false;
        for (int j = i + 1; j < n;) {
            if (items[j].block == items[i].block) {
                ++j;
                continue;
            }
            const int32_t u = vm->Unify(items[i].block, items[j].block, load, table);
            if (u >= 0) {
                Retarget(a, &items[i], u);
                Retarget(a, &items[j], u);
                merged = true;
                ++j;
            } else {
                // The run of entries that share j's block differs as well.
                const int32_t differs = items[j].block;
                while (j < n && items[j].block == differs)
                    ++j;
            }
        }
        const int32_t own = items[i].block;
        ++i;
        if (!merged)
            while (i < n && items[i].block == own)
                ++i;
    }
    return kOvkOk;
}

OvkZResult MergeHashed(OvkZMemVirtual* vm, OvkZTccb* a, Candidates& list, bool load, OvkZKeyTable* table)
{
    const int64_t n = list.GetCount();
    // The lists do not own their elements; they all live in one array, which
    // outlives the lists.
    std::unique_ptr<BucketElement[]> elements(new (std::nothrow) BucketElement[static_cast<size_t>(n)]);
    std::unique_ptr<OvkZList[]> buckets(new (std::nothrow) OvkZList[kBuckets]);
    OvkZResult r = kOvkOk;
    if (!buckets || !elements) {
        r = kOvkErrNoMemory;
    } else {
        for (int64_t i = 0; i < n; ++i) {
            const uint32_t h = vm->GetCheckSum(list[i].block, true, load);
            elements[i].m_value = list[i];
            buckets[((h >> 16) ^ h) & (kBuckets - 1)].AddTail(&elements[i]);
        }
        for (int b = 0; b < kBuckets && r == kOvkOk; ++b)
            if (buckets[b].GetCount() >= 2)
                r = MergeBucket(vm, a, buckets[b], load, table);
    }
    return r;
}

OvkZResult MergeCandidates(OvkZMemVirtual* vm, OvkZTccb* a, Candidates& list, bool load, OvkZKeyTable* table)
{
    if (list.GetCount() <= kPairwiseLimit) {
        MergePairwise(vm, a, list, load, table);
        return kOvkOk;
    }
    return MergeHashed(vm, a, list, load, table);
}

// Calls cell(column, row, block) for every cell the buffer has inside the
// tile rectangle, in row order, left to right (block may be empty, -1).
template <class Cell> void ForEachCellIn(const OvkZTccb* buffer, const OvkZRect& tiles, Cell cell)
{
    for (int32_t i = 0; i < buffer->GetRowCount(); ++i) {
        const int64_t row = static_cast<int64_t>(buffer->GetFirstRow()) + i;
        if (row < tiles.top || row >= tiles.bottom)
            continue;
        const OvkZTccbBlockRow& record = buffer->GetRowRecord(i);
        for (int32_t k = 0; k < record.cellCount; ++k) {
            const int64_t column = static_cast<int64_t>(record.firstColumn) + k;
            if (column >= tiles.left && column < tiles.right)
                cell(column, row, record.cells[k]);
        }
    }
}

}  // namespace ovkz_tccb_optimize
}  // namespace

OvkZResult OvkZTccbSection::Optimize(OvkZTccb* a, OvkZTccb* b, const OvkZRect* rect, bool collect, bool load,
                                     const OvkZRect* offsetRect, OvkZKeyTable* pairTable)
{
    using namespace ovkz_tccb_optimize;
    if (!a)
        return kOvkOk;
    OvkZMemVirtual* vm = m_vm;
    if (!IsListed(a) || (b && !IsListed(b)) || !vm)
        return kOvkErrTccbNotListed;

    OvkZRect rA = rect ? *rect : a->GetRect();
    if (b) {
        OvkZRect rB = rA;
        if (offsetRect) {
            // Where in b the rectangle of a lies: both sides are cut to the
            // part that exists in both.
            const int64_t dx = static_cast<int64_t>(offsetRect->left) - rA.left;
            const int64_t dy = static_cast<int64_t>(offsetRect->top) - rA.top;
            rB = Intersect(*offsetRect, Moved(rA, dx, dy));
            rA = Moved(rB, -dx, -dy);
        }
        const OvkZRect tA = a->GetTileRect(rA);
        const OvkZRect tB = b->GetTileRect(rB);
        // Only a's cells can take part: empty cells are skipped. The walk
        // goes over the cells a has, in row order, left to right.
        Candidates list(collect ? std::min<int64_t>(TileCount(tA), a->CountTiles()) : 0);
        if (!list.IsValid())
            return kOvkErrNoMemory;
        ForEachCellIn(a, tA, [&](int64_t column, int64_t row, int32_t) {
            const int32_t ca = static_cast<int32_t>(column), ra = static_cast<int32_t>(row);
            const int32_t cb = static_cast<int32_t>(column - tA.left + tB.left);
            const int32_t rb = static_cast<int32_t>(row - tA.top + tB.top);
            const int32_t blockA = a->GetTile(ca, ra);
            const int32_t blockB = b->GetTile(cb, rb);
            if (blockA < 0 || blockB < 0 || blockA == blockB)
                return;
            const int32_t u = vm->Unify(blockA, blockB, load, pairTable);
            if (u >= 0) {
                if (blockA != u)
                    (void)a->SetTile(ca, ra, u);  // cells that exist: cannot fail
                if (blockB != u)
                    (void)b->SetTile(cb, rb, u);
            } else if (collect && Eligible(vm, blockA, load)) {
                list.Add(ca, ra, blockA);
            }
        });
        const int32_t fillA = a->GetFillTile(), fillB = b->GetFillTile();
        if (fillA >= 0 && fillB >= 0 && fillA != fillB) {
            const int32_t u = vm->Unify(fillA, fillB, load, pairTable);
            if (u >= 0) {
                a->SetFillTile(u);
                b->SetFillTile(u);
            }
        }
        if (!collect)
            return kOvkOk;
        return MergeCandidates(vm, a, list, load, pairTable);
    }

    // One buffer: every non-empty cell of the rectangle is a candidate.
    const OvkZRect tA = a->GetTileRect(rA);
    Candidates list(std::min<int64_t>(TileCount(tA), a->CountTiles()));
    if (!list.IsValid())
        return kOvkErrNoMemory;
    ForEachCellIn(a, tA, [&](int64_t column, int64_t row, int32_t block) {
        if (block >= 0 && Eligible(vm, block, load))
            list.Add(static_cast<int32_t>(column), static_cast<int32_t>(row), block);
    });
    return MergeCandidates(vm, a, list, load, pairTable);
}
