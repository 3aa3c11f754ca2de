#pragma once

#include "services/signature_verifier.h"

#include <QFrame>
#include <QList>

class QLabel;
class QPushButton;

namespace papyrion {

// The line over the document that sums up its signatures ("Signed by Ada Lovelace · valid",
// "2 signatures · 1 invalid") with an icon for the worst of them and a "Signatures…" button.
// Hidden while there are no signatures.
class SignaturesBar : public QFrame
{
    Q_OBJECT

public:
    explicit SignaturesBar(QWidget *parent = nullptr);

    // Shows the summary of reports, or hides the bar when there are none.
    void setReports(const QList<SignatureReport> &reports);
    QString summary() const;

    // The one line for a document's signatures; empty for none.
    static QString summaryOf(const QList<SignatureReport> &reports);
    // The summary's words for a verdict: "valid", "changed after signing", "invalid", ...
    static QString verdictWords(SignatureVerdict verdict);
    // The icon name and colour for a verdict, shared with the panel's rows.
    static QString iconName(SignatureVerdict verdict);
    static QColor iconColor(SignatureVerdict verdict);

Q_SIGNALS:
    void panelRequested();

private:
    QLabel *_icon = nullptr;
    QLabel *_summary = nullptr;
    QPushButton *_open = nullptr;
};

} // namespace papyrion
