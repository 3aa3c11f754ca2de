#pragma once

#include <QLoggingCategory>

// "papyrion.editor": why an editor step fell back quietly (QT_LOGGING_RULES="papyrion.*=true").
Q_DECLARE_LOGGING_CATEGORY(lcEditor)
