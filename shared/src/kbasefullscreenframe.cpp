/*
 * Hands the parent to QFrame; construction and destruction add nothing more.
 */
#include "kshared/kbasefullscreenframe.h"

namespace KSHARED {

KBaseFullScreenFrame::KBaseFullScreenFrame(QWidget *parent)
    : QFrame(parent)
{
}

KBaseFullScreenFrame::~KBaseFullScreenFrame() = default;

} // namespace KSHARED
