#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QSlider;

namespace papyrion {

// What the watermark dialog answers: the text, trimmed and not empty, and the opacity in percent
// (5 … 60; 18 when the slider was not moved).
struct WatermarkResult
{
    QString text;
    int opacity = 18;
};

// "Add watermark": the text drawn across every page ("CONFIDENTIAL" at start) and its opacity on
// a slider from 5 to 60 % in steps of 5, which starts at 18 % between two steps and snaps to the
// steps once moved. "Apply" and Enter in the text field answer unless the text is blank, which
// keeps the dialog open without a message; "Cancel", Escape or closing answer nothing.
class WatermarkDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int minimumOpacity = 5;
    static constexpr int maximumOpacity = 60;
    static constexpr int opacityStep = 5;
    static constexpr int initialOpacity = 18;

    explicit WatermarkDialog(QWidget *parent = nullptr);

    // Set once "Apply" accepted; none otherwise.
    std::optional<WatermarkResult> result() const { return _result; }

private:
    void _submit();
    void _showOpacity();

    QLineEdit *_text = nullptr;
    QLabel *_opacityLine = nullptr;
    QSlider *_slider = nullptr;
    QLabel *_sliderValue = nullptr;
    std::optional<WatermarkResult> _result;
};

} // namespace papyrion
