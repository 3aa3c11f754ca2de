/*
 * Reduces a list of signature reports to one summary line, an icon and a colour for the bar, which
 * stays hidden until setReports gets a non-empty list. The worst verdict is found by ranking
 * verdicts with a numeric weight, and that same ranking picks the summary words when no signature
 * is invalid. The static word, icon-name and colour helpers are also used by the signatures panel
 * to draw its rows.
 */
#include "widgets/signatures_bar.h"

#include "services/counted.h"
#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace papyrion {

namespace {

// Worst first: an invalid signature outweighs a changed document, which outweighs additions.
int weight(SignatureVerdict verdict)
{
    // valid breaks out to the shared return 0, so it ranks lowest and any report can only make the
    // result worse.
    switch (verdict) {
    case SignatureVerdict::invalid:
        return 3;
    case SignatureVerdict::changed:
        return 2;
    case SignatureVerdict::changedAllowed:
        return 1;
    case SignatureVerdict::valid:
        break;
    }
    return 0;
}

// Starts from valid, so an empty list yields valid; the strict comparison keeps the first of
// equally bad verdicts. Example: changedAllowed, changed, changedAllowed gives weights 1, 2, 1, so
// the result is changed.
SignatureVerdict worstOf(const QList<SignatureReport> &reports)
{
    SignatureVerdict worst = SignatureVerdict::valid;
    for (const SignatureReport &report : reports) {
        if (weight(report.verdict) > weight(worst))
            worst = report.verdict;
    }
    return worst;
}

} // namespace

SignaturesBar::SignaturesBar(QWidget *parent)
    : QFrame(parent)
    , _icon(new QLabel)
    , _summary(new QLabel)
    , _open(new QPushButton(QStringLiteral("Signatures…")))
{
    // The bar starts hidden at the end of construction; only setReports with at least one report
    // shows it.
    setObjectName(QStringLiteral("signaturesBar"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(theme::surfaceContainer));
    colours.setColor(QPalette::WindowText, QColor(theme::onSurface));
    setPalette(colours);
    _summary->setObjectName(QStringLiteral("summary"));
    _open->setObjectName(QStringLiteral("showSignaturesButton"));
    _open->setAutoDefault(false);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 6, 10, 6);
    layout->setSpacing(10);
    layout->addWidget(_icon);
    layout->addWidget(_summary, 1);
    layout->addWidget(_open);
    // The button's click is passed straight on as panelRequested; the bar itself opens nothing.
    connect(_open, &QPushButton::clicked, this, &SignaturesBar::panelRequested);
    hide();
}

void SignaturesBar::setReports(const QList<SignatureReport> &reports)
{
    // The text is set before the empty check, so an empty list also clears the label and summary()
    // then returns an empty string.
    _summary->setText(summaryOf(reports));
    if (reports.isEmpty()) {
        hide();
        return;
    }
    const SignatureVerdict worst = worstOf(reports);
    // The icon is drawn at 18 logical pixels for this widget's device pixel ratio, so it stays
    // sharp on high-density screens.
    _icon->setPixmap(icons::pixmap(iconName(worst), 18, iconColor(worst), devicePixelRatioF()));
    show();
}

QString SignaturesBar::summary() const
{
    return _summary->text();
}

QString SignaturesBar::summaryOf(const QList<SignatureReport> &reports)
{
    if (reports.isEmpty())
        return {};
    const QString separator = QStringLiteral(" · ");
    if (reports.size() == 1) {
        const SignatureReport &only = reports.first();
        const QString who = only.signerName.isEmpty()
            ? QStringLiteral("Signed")
            : QStringLiteral("Signed by ") + only.signerName;
        return who + separator + verdictWords(only.verdict);
    }
    // With several reports, invalid ones are counted first: one invalid among three reports gives
    // the counted text followed by " · 1 invalid", whatever the others say.
    const QString count = counted(reports.size(), QStringLiteral("signature"));
    const auto invalid = std::count_if(reports.begin(), reports.end(),
        [](const SignatureReport &report) { return report.verdict == SignatureVerdict::invalid; });
    if (invalid > 0)
        return count + separator + QStringLiteral("%1 invalid").arg(invalid);
    // With none invalid, the words of the worst remaining verdict are used, for example "changed
    // after signing" when one of two signatures is changed.
    return count + separator + verdictWords(worstOf(reports));
}

QString SignaturesBar::verdictWords(SignatureVerdict verdict)
{
    switch (verdict) {
    case SignatureVerdict::valid:
        return QStringLiteral("valid");
    case SignatureVerdict::changedAllowed:
        return QStringLiteral("valid, with annotations or form fields added after signing");
    case SignatureVerdict::changed:
        return QStringLiteral("changed after signing");
    case SignatureVerdict::invalid:
        break;
    }
    return QStringLiteral("invalid");
}

QString SignaturesBar::iconName(SignatureVerdict verdict)
{
    // valid and changedAllowed share the same icon and, below, the same colour; only the summary
    // words tell them apart.
    switch (verdict) {
    case SignatureVerdict::valid:
    case SignatureVerdict::changedAllowed:
        return QStringLiteral("verified");
    case SignatureVerdict::changed:
        return QStringLiteral("warning");
    case SignatureVerdict::invalid:
        break;
    }
    return QStringLiteral("error");
}

QColor SignaturesBar::iconColor(SignatureVerdict verdict)
{
    switch (verdict) {
    case SignatureVerdict::valid:
    case SignatureVerdict::changedAllowed:
        return QColor(0x4a, 0xde, 0x80);
    case SignatureVerdict::changed:
        return QColor(0xfb, 0xbf, 0x24);
    case SignatureVerdict::invalid:
        break;
    }
    // invalid, and any value not matched above, takes the theme's error colour.
    return QColor(theme::error);
}

} // namespace papyrion
