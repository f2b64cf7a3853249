#include "report/shapes.h"

TBRShape::TBRShape(TBRComponent* owner) : TBRPrintable(owner)
{
    SetBounds(Left(), Top(), 65, 65);
}
