/*
 * Builds the watermark dialog: a text field and an opacity slider whose moves are pulled onto
 * multiples of opacityStep, with two labels that echo the slider's value. Enter in the field and
 * the Apply button both run _submit. _submit stores the trimmed text and the slider value in
 * _result and accepts, or returns without closing when the text is blank. The labels are filled
 * once at the end of the constructor, because the slider's starting value is set before
 * valueChanged is connected.
 */
#include "widgets/watermark_dialog.h"

#include "widgets/dialog_result.h"

#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace papyrion {

namespace {

// Fixed width of the content column, so the caption, field, hint and slider row keep one width
// whatever the text holds.
constexpr int contentWidth = 420;

} // namespace

WatermarkDialog::WatermarkDialog(QWidget *parent)
    : QDialog(parent)
{
    const QString heading = QStringLiteral("Add watermark");
    setObjectName(QStringLiteral("watermarkDialog"));
    setWindowTitle(heading);
    setModal(true);

    QLabel *title = dialogTitle(heading);

    _text = new QLineEdit(QStringLiteral("CONFIDENTIAL"));
    _text->setObjectName(QStringLiteral("textField"));
    _text->setAccessibleName(QStringLiteral("Watermark text"));
    _text->setInputMethodHints(Qt::ImhPreferUppercase);
    QLabel *caption = fieldCaption(_text, QStringLiteral("Watermark text"));
    auto *hint = new QLabel(QStringLiteral("Drawn diagonally across every page."));
    hint->setObjectName(QStringLiteral("textHint"));
    theme::setTextRole(hint, theme::TextRole::secondary);

    _opacityLine = new QLabel;
    _opacityLine->setObjectName(QStringLiteral("opacityLine"));
    _slider = new QSlider(Qt::Horizontal);
    _slider->setObjectName(QStringLiteral("opacitySlider"));
    _slider->setAccessibleName(QStringLiteral("Opacity"));
    _slider->setRange(minimumOpacity, maximumOpacity);
    _slider->setSingleStep(opacityStep);
    _slider->setPageStep(opacityStep);
    _slider->setTickInterval(opacityStep);
    // 18 is not a multiple of 5; the snapping below only reacts to slider actions, so setValue
    // keeps 18 exactly.
    _slider->setValue(initialOpacity); // between two steps until the user moves it
    _sliderValue = new QLabel;
    _sliderValue->setObjectName(QStringLiteral("opacityValue"));
    // Reserves the width of "100%" so the slider does not shift when the value label changes
    // between one and two digits.
    _sliderValue->setMinimumWidth(
        _sliderValue->fontMetrics().horizontalAdvance(QStringLiteral("100%")));
    _sliderValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *sliderRow = new QHBoxLayout;
    sliderRow->setSpacing(10);
    sliderRow->addWidget(_slider, 1);
    sliderRow->addWidget(_sliderValue);

    auto *content = new QWidget;
    content->setFixedWidth(contentWidth);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(6);
    contentLayout->addWidget(caption);
    contentLayout->addWidget(_text);
    contentLayout->addWidget(hint);
    contentLayout->addSpacing(10);
    contentLayout->addWidget(_opacityLine);
    contentLayout->addLayout(sliderRow);

    QPushButton *apply = layOutOptionDialog(
        this, title, content, QStringLiteral("Apply"), QStringLiteral("applyButton"));

    // QSlider does not snap by itself: every move (drag, keys, wheel, click on the groove) is
    // pulled to a step before it becomes the value. A step up or down from 18 lands on the
    // neighbouring step (20 or 15), a drag on the nearest one.
    connect(_slider, &QAbstractSlider::actionTriggered, this, [this](int action) {
        // When actionTriggered arrives, the position has already moved by the action but value has
        // not yet changed, so setting the position here replaces the step. A step add from 20 sits
        // at 25 and floor keeps 25; at 60 the position stays at 60 and floor keeps 12 steps.
        const double steps = double(_slider->sliderPosition()) / opacityStep;
        double snapped = std::round(steps);
        if (action == QAbstractSlider::SliderSingleStepAdd
            || action == QAbstractSlider::SliderPageStepAdd)
            snapped = std::floor(steps);
        else if (action == QAbstractSlider::SliderSingleStepSub
            || action == QAbstractSlider::SliderPageStepSub)
            snapped = std::ceil(steps);
        _slider->setSliderPosition(
            std::clamp(int(snapped) * opacityStep, minimumOpacity, maximumOpacity));
    });
    connect(_slider, &QSlider::valueChanged, this, &WatermarkDialog::_showOpacity);
    connect(_text, &QLineEdit::returnPressed, this, &WatermarkDialog::_submit);
    connect(apply, &QPushButton::clicked, this, &WatermarkDialog::_submit);

    // valueChanged for the starting 18 happened before the connection above, so the labels are
    // filled here.
    _showOpacity();
    _text->selectAll();
    _text->setFocus();
}

void WatermarkDialog::_showOpacity()
{
    // Both labels show the same percentage: the line above the slider and the right-aligned value
    // beside it.
    const int percent = _slider->value();
    _opacityLine->setText(QStringLiteral("Opacity: %1%").arg(percent));
    _sliderValue->setText(QStringLiteral("%1%").arg(percent));
}

void WatermarkDialog::_submit()
{
    // Trimmed, so text made only of spaces counts as blank: nothing is stored and the dialog stays
    // open.
    const QString text = _text->text().trimmed();
    if (text.isEmpty())
        return;
    // The opacity is the slider's value: 18 if never moved, otherwise a multiple of 5.
    _result = WatermarkResult {text, _slider->value()};
    accept();
}

} // namespace papyrion
