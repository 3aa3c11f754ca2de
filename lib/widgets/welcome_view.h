#pragma once

#include "services/tools.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace papyrion {

// One feature the welcome view presents.
struct WelcomeFeature
{
    QString icon;
    QString title;
    QString description;
};

// What the document area shows while no document is open: the logo, a greeting, "Open a PDF"
// (which runs the open action), the drop hint, a notice naming what is missing when optional
// tools are not installed, and cards of what the application can do.
class WelcomeView : public QWidget
{
    Q_OBJECT

public:
    // The notice reads tools, which outlive the view.
    WelcomeView(Tools &tools, std::function<void()> openAction, QWidget *parent = nullptr);

    // The thirteen features, in the order of the cards.
    static const QList<WelcomeFeature> &features();
    // The notice for a tool status: its bold line and its install hint; both empty when nothing
    // is missing. Only OCR needs an outside program (Tesseract).
    struct Notice
    {
        QString line;
        QString hint;
    };
    static Notice toolsNotice(ToolStatus status);

    // Reads the tools' status again and shows or hides the notice.
    void refreshToolsNotice();

protected:
    void showEvent(QShowEvent *event) override;

private:
    Tools &_tools;
    QWidget *_notice = nullptr;
    QLabel *_noticeLine = nullptr;
    QLabel *_noticeHint = nullptr;
};

} // namespace papyrion
