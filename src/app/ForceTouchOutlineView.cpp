/*
 * Defines the destructor; the delegate pointer is not owned and is not deleted.
 */
#include "app/ForceTouchOutlineView.h"

ForceTouchOutlineView::~ForceTouchOutlineView() = default;
