/*
 * Reads and writes the editor's remembered zoom and window placement through QSettings, in the
 * native format and per user. Each function opens its own QSettings store, so the functions share
 * no state between calls. zoom() falls back to the default Zoom whenever the stored mode or
 * percent is missing or out of range.
 */
#include "screens/editor_settings.h"

#include <QSettings>

namespace papyrion::editor_settings {

namespace {

// A new handle is built on every call instead of one being kept; the same format, scope and names
// reach the same stored values each time.
QSettings store()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Papyrion"),
        QStringLiteral("Papyrion"));
}

const QString zoomModeKey = QStringLiteral("view/zoomMode");
const QString zoomPercentKey = QStringLiteral("view/zoomPercent");
const QString placementKey = QStringLiteral("window/placement");

} // namespace

Zoom zoom()
{
    const QSettings settings = store();
    // A missing key, "fitWidth" and any unknown string all leave the default Zoom unchanged.
    const QString mode = settings.value(zoomModeKey).toString();
    Zoom zoom;
    if (mode == QLatin1String("fitPage")) {
        zoom.mode = ZoomMode::fitPage;
    } else if (mode == QLatin1String("custom")) {
        bool ok = false;
        const double percent = settings.value(zoomPercentKey).toDouble(&ok);
        // A custom zoom needs a percent that parses and lies strictly between 0 and 10000; for
        // example, 0 or 12000 keeps the default mode with no percent.
        if (ok && percent > 0 && percent < 10'000) {
            zoom.mode = ZoomMode::custom;
            zoom.percent = percent;
        }
    }
    return zoom;
}

void setZoom(const Zoom &zoom)
{
    QSettings settings = store();
    switch (zoom.mode) {
    case ZoomMode::fitWidth:
        settings.setValue(zoomModeKey, QStringLiteral("fitWidth"));
        break;
    case ZoomMode::fitPage:
        settings.setValue(zoomModeKey, QStringLiteral("fitPage"));
        break;
    case ZoomMode::custom:
        settings.setValue(zoomModeKey, QStringLiteral("custom"));
        break;
    }
    // The percent is written whatever the mode; when it is absent, the key is removed, so no old
    // percent is left behind.
    if (zoom.percent)
        settings.setValue(zoomPercentKey, *zoom.percent);
    else
        settings.remove(zoomPercentKey);
}

QByteArray windowPlacement()
{
    // A missing key reads as an empty byte array, which stands for nothing saved.
    return store().value(placementKey).toByteArray();
}

void setWindowPlacement(const QByteArray &placement)
{
    store().setValue(placementKey, placement);
}

} // namespace papyrion::editor_settings
