/*
 * A date edit that adds nothing to QDateEdit but the KDateEdit property, set once at construction.
 */
#include "kshared/kdateedit.h"

#include <QVariant>

namespace KSHARED {

KDateEdit::KDateEdit(QWidget *parent)
    : QDateEdit(parent)
{
    init();
}

KDateEdit::~KDateEdit() = default;

void KDateEdit::init()
{
    setProperty("KDateEdit", true);
    connectSignalsAndSlots();
}

void KDateEdit::connectSignalsAndSlots()
{
}

} // namespace KSHARED
