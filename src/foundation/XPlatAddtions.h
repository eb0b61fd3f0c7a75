// In-place edits of texts.
#pragma once

#include <QString>

// Appends the argument when it is neither null nor empty.
void safeAppendString(QString &text, const QString &append);
// Rewrites every <img> whose source does not begin with "http" to <img src="NEW">, NEW being the
// source's file name, or "file://" joined with the base path and the file name. Other attributes
// are dropped.
void convertImagePathsFromLocalToBase(QString &html, const QString &basePath);
