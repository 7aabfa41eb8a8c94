/*
 * Adds an owned vector or a kept index to actor creation, and reads stored points within bounds.
 */
#include "display/View.h"

#include "acquisition/KyrVector.h"

void TView::Create(TComponent* Owner, int32_t AIndex) {
    TActor::Create(Owner, AIndex);
    Vector = Make<TKyrVector>(this);
}

void TViewActor::Create(TComponent* Owner, int32_t AIndex) {
    TActor::Create(Owner, AIndex);
    // Taken after the base Create has run.
    IndexCopy = Index;
}

double TDataPoints::GetValue() const {
    return Index >= 0 && Index < PointCount ? Points[static_cast<size_t>(Index)] : 0.0;
}
