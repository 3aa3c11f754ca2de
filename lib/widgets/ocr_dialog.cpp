/*
 * Builds the OCR options dialog from a list of tesseract codes. The combo box shows each code
 * through languageName and keeps the code itself as item data. The slider holds a step number that
 * _dpi turns into a DPI value. Each slider move runs _showDpi, which writes the same DPI into the
 * caption line and into the label beside the slider. "Recognise" runs _submit, which stores the
 * chosen code and DPI in _result before accepting. dialogTitle, fieldCaption and
 * layOutOptionDialog supply the title, the caption and the surrounding layout, and
 * layOutOptionDialog returns the confirming button.
 */
#include "widgets/ocr_dialog.h"

#include "widgets/dialog_result.h"

#include "widgets/theme.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace papyrion {

namespace {

// Fixed width of the content column in logical pixels, so a long language name or the note text
// cannot widen the dialog; names are elided and the note wraps instead.
constexpr int contentWidth = 420;

} // namespace

QString OcrDialog::languageName(const QString &code)
{
    // Built once, on the first call; any code missing from this table falls through to the default
    // at the return.
    static const QHash<QString, QString> names {
        {QStringLiteral("eng"), QStringLiteral("English")},
        {QStringLiteral("spa"), QStringLiteral("Spanish")},
        {QStringLiteral("fra"), QStringLiteral("French")},
        {QStringLiteral("deu"), QStringLiteral("German")},
        {QStringLiteral("ita"), QStringLiteral("Italian")},
        {QStringLiteral("por"), QStringLiteral("Portuguese")},
        {QStringLiteral("nld"), QStringLiteral("Dutch")},
        {QStringLiteral("cat"), QStringLiteral("Catalan")},
        {QStringLiteral("osd"), QStringLiteral("Orientation detection")},
    };
    // The default argument makes an unknown code its own name, so a code not listed here appears
    // in the list as typed.
    return names.value(code, code);
}

OcrDialog::OcrDialog(const QStringList &languages, QWidget *parent, const QString &heading)
    : QDialog(parent)
    , _languages(languages)
{
    setObjectName(QStringLiteral("ocrDialog"));
    setWindowTitle(heading);
    setModal(true);

    QLabel *title = dialogTitle(heading);

    _language = new QComboBox;
    _language->setObjectName(QStringLiteral("languageField"));
    _language->setAccessibleName(QStringLiteral("Document language"));
    // Long names are cut with an ellipsis, in the field and in its list.
    _language->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // With AdjustToMinimumContentsLengthWithIcon the box is sized for about 12 characters rather
    // than for its longest entry; longer names are cut by the elide mode set here and on the list
    // view.
    _language->setMinimumContentsLength(12);
    _language->view()->setTextElideMode(Qt::ElideRight);
    for (const QString &code : _languages)
        _language->addItem(languageName(code), code);
    // indexOf gives -1 when "eng" is not offered, and then the first code is chosen; the header
    // requires a non-empty list for that first code to exist.
    const qsizetype english = _languages.indexOf(QStringLiteral("eng"));
    _language->setCurrentIndex(english >= 0 ? int(english) : 0);
    QLabel *caption = fieldCaption(_language, QStringLiteral("Document language"));

    _qualityLine = new QLabel;
    _qualityLine->setObjectName(QStringLiteral("qualityLine"));
    // The slider counts steps; the DPI is minimumDpi + step * dpiStep.
    _slider = new QSlider(Qt::Horizontal);
    _slider->setObjectName(QStringLiteral("dpiSlider"));
    _slider->setAccessibleName(QStringLiteral("Render quality"));
    // The slider counts steps, not DPI: (400 - 120) / 40 = 7, so steps 0 … 7 stand for 120, 160,
    // …, 400.
    _slider->setRange(0, (maximumDpi - minimumDpi) / dpiStep);
    // A page step of 1 makes a click on the groove move a single DPI step.
    _slider->setPageStep(1);
    _slider->setTickInterval(1);
    // Start step (200 - 120) / 40 = 2, which _dpi turns back into 120 + 2 * 40 = 200.
    _slider->setValue((initialDpi - minimumDpi) / dpiStep);
    _sliderValue = new QLabel;
    _sliderValue->setObjectName(QStringLiteral("dpiValue"));
    // Reserves the width of the widest text, "400 DPI", so the slider does not shift as the number
    // changes.
    _sliderValue->setMinimumWidth(
        _sliderValue->fontMetrics().horizontalAdvance(QStringLiteral("400 DPI")));
    _sliderValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *sliderRow = new QHBoxLayout;
    sliderRow->setSpacing(10);
    sliderRow->addWidget(_slider, 1);
    sliderRow->addWidget(_sliderValue);
    auto *note
        = new QLabel(QStringLiteral("Higher DPI reads small print better and takes longer."));
    note->setObjectName(QStringLiteral("dpiNote"));
    note->setWordWrap(true);
    theme::setTextRole(note, theme::TextRole::secondary);

    auto *content = new QWidget;
    content->setFixedWidth(contentWidth);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(6);
    contentLayout->addWidget(caption);
    contentLayout->addWidget(_language);
    contentLayout->addSpacing(10);
    contentLayout->addWidget(_qualityLine);
    contentLayout->addLayout(sliderRow);
    contentLayout->addWidget(note);

    QPushButton *recognise = layOutOptionDialog(
        this, title, content, QStringLiteral("Recognise"), QStringLiteral("recogniseButton"));

    connect(_slider, &QSlider::valueChanged, this, &OcrDialog::_showDpi);
    connect(recognise, &QPushButton::clicked, this, &OcrDialog::_submit);

    // Called by hand because setValue ran before the connect, so no valueChanged signal filled the
    // labels for the starting value.
    _showDpi();
    // The keyboard starts on the confirming button, so the defaults can be accepted without
    // visiting the fields.
    recognise->setFocus();
}

int OcrDialog::_dpi() const
{
    // Inverse of the slider mapping: step 3 gives 120 + 3 * 40 = 240. Only multiples of 40 from
    // 120 to 400 can result.
    return minimumDpi + _slider->value() * dpiStep;
}

void OcrDialog::_showDpi()
{
    const QString dpi = QStringLiteral("%1 DPI").arg(_dpi());
    _qualityLine->setText(QStringLiteral("Render quality: ") + dpi);
    _sliderValue->setText(dpi);
}

void OcrDialog::_submit()
{
    // currentData is the tesseract code stored by addItem, not the shown name. _result is set
    // before accept, so result() is already filled when exec returns.
    _result = OcrOptions {_language->currentData().toString(), _dpi()};
    accept();
}

} // namespace papyrion
