/*
 * Defines the editor's logging category, which shows warnings and worse by default.
 */
#include "screens/editor_logging.h"

Q_LOGGING_CATEGORY(lcEditor, "papyrion.editor", QtWarningMsg)
