#pragma once

#include "services/ocr_service.h"

#include <QDialog>
#include <QStringList>

#include <optional>

class QComboBox;
class QLabel;
class QSlider;

namespace papyrion {

// "Recognise text (OCR)", or the heading given: the document's language from the offered tesseract
// codes ("eng" when offered, else the first) and the render quality on a slider of 120 … 400 DPI in
// steps of 40, starting at 200. "Recognise" answers; "Cancel", Escape or closing answer nothing.
// The choices live only while the dialog does.
class OcrDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int minimumDpi = 120;
    static constexpr int maximumDpi = 400;
    static constexpr int dpiStep = 40;
    static constexpr int initialDpi = 200;

    // languages: the codes to offer, in this order; not empty.
    explicit OcrDialog(const QStringList &languages, QWidget *parent = nullptr,
        const QString &heading = QStringLiteral("Recognise text (OCR)"));

    // Set once "Recognise" accepted; none otherwise.
    std::optional<OcrOptions> result() const { return _result; }

    // The name shown for a tesseract code ("eng" → "English"); an unknown code is shown as is.
    static QString languageName(const QString &code);

private:
    int _dpi() const;
    void _showDpi();
    void _submit();

    QStringList _languages;
    QComboBox *_language = nullptr;
    QLabel *_qualityLine = nullptr;
    QSlider *_slider = nullptr;
    QLabel *_sliderValue = nullptr;
    std::optional<OcrOptions> _result;
};

} // namespace papyrion
