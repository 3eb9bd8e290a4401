#include "platform/mfc/Gdi.h"

#include <utility>

void CRect::NormalizeRect()
{
    if (right < left)
    {
        std::swap(left, right);
    }
    if (bottom < top)
    {
        std::swap(top, bottom);
    }
}

bool CRect::PtInRect(CPoint point) const
{
    return point.x >= left && point.x < right && point.y >= top && point.y < bottom;
}
