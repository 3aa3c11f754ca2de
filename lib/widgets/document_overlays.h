#pragma once

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace papyrion {

// A thin progress bar with rounded ends in the accent colour: filled to a fraction, or, with no
// fraction, a segment that slides across for as long as the bar is shown.
class ProgressStrip : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressStrip(QWidget *parent = nullptr);
    ~ProgressStrip() override;

    // 0 … 1; none = indeterminate.
    std::optional<double> fraction() const { return _fraction; }
    void setFraction(std::optional<double> fraction);
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateAnimation();

    std::optional<double> _fraction;
    QVariantAnimation *_slide = nullptr;
};

// Covers the document area while an operation runs (dark, 70 % opaque) and keeps the pointer
// from the document. Its centred card shows the progress bar and the busy message and, only when
// the operation reports progress, the percentage and a "Cancel" button.
class BusyOverlay : public QWidget
{
    Q_OBJECT

public:
    explicit BusyOverlay(QWidget *parent = nullptr);

    // progress: 0 … 1, or none for an operation that does not report it.
    void setState(const QString &message, std::optional<double> progress);

Q_SIGNALS:
    void cancelClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ProgressStrip *_bar = nullptr;
    QLabel *_message = nullptr;
    QLabel *_percent = nullptr;
    QPushButton *_cancel = nullptr;
};

// Covers the document area while files are dragged over the window (dark blue, 80 % opaque),
// with a download icon and what a drop will do.
class DropOverlay : public QWidget
{
    Q_OBJECT

public:
    explicit DropOverlay(QWidget *parent = nullptr);

    // "Drop a PDF to open it", or with a document open "Drop to open, or drop several to merge".
    void setDocumentOpen(bool open);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *_message = nullptr;
};

} // namespace papyrion
