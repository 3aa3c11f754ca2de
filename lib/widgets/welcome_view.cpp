/*
 * Builds the welcome screen inside a scroll area: a column at most maxContentWidth wide, centred
 * by stretches, holding a painted logo, a gradient title, the open button and drop hint, an amber
 * tools notice and a wrapping grid of feature cards. The private helper widgets paint themselves.
 * LogoGlow and GradientTitle have fixed sizes, FeatureCard animates a lift between 0 and 1 on
 * hover, and CardGrid places its cards by hand while reporting heightForWidth so the column gives
 * it enough height. The notice is rebuilt from the static toolsNotice on construction and on each
 * show, so it follows whatever status the tools report at that moment.
 */
#include "widgets/welcome_view.h"

#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace papyrion {

namespace {

// Colours as ARGB with full alpha; rgba() below scales that alpha when a translucent shade is
// needed.
constexpr QRgb amber = 0xFFFBBF24;
constexpr QRgb titleBlue = 0xFF9DB8F0;
// Caps the content column and is also CardGrid's preferred width: columns(940) gives (940 + 12) /
// (220 + 12) = 4 cards per row.
constexpr int maxContentWidth = 940;
constexpr int cardWidth = 220;
constexpr int cardHeight = 128;
constexpr int cardSpacing = 12;

// Multiplies the colour's own alpha by opacity rather than replacing it; amber at 0.08 becomes
// alpha 255 × 0.08 ≈ 20.
QColor rgba(QRgb argb, double opacity = 1.0)
{
    QColor color = QColor::fromRgba(argb);
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

// Falls back to another icon name when the icon set has no entry for the wanted one; the cards use
// "star" as their fallback.
QString iconOr(const QString &name, const QString &fallback)
{
    return icons::exists(name) ? name : fallback;
}

// The logo mark on a soft glow of the primary colour.
class LogoGlow : public QWidget
{
public:
    explicit LogoGlow(QWidget *parent)
        : QWidget(parent)
        , _mark(QStringLiteral(":/papyrion/logo/Papyrion-mark.png"))
    {
        // Fixed size; the glow fills the whole widget and the mark is drawn 104 px square at its
        // centre.
        setFixedSize(184, 164);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPointF centre = rect().center();
        // The gradient radius is half the width (92), while the ellipse has radii 92 and 82, so
        // the glow fades fully at the left and right edges but is cut slightly before that at the
        // top and bottom.
        QRadialGradient glow(centre, width() / 2.0);
        glow.setColorAt(0, rgba(theme::primary, 0.22));
        glow.setColorAt(1, rgba(theme::primary, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(centre, width() / 2.0, height() / 2.0);
        painter.drawPixmap(
            QRectF(centre.x() - 52, centre.y() - 52, 104, 104), _mark, QRectF(_mark.rect()));
    }

private:
    QPixmap _mark;
};

// Large bold text painted with a gradient from white to light blue.
class GradientTitle : public QWidget
{
public:
    GradientTitle(const QString &text, QWidget *parent)
        : QWidget(parent)
        , _text(text)
    {
        setObjectName(QStringLiteral("welcomeTitle"));
        setAccessibleName(text);
        // 96 / 72 × 0.75 equals 1, so the size passed is 34.
        QFont font = theme::sizedFont(this, 34 * 96.0 / 72.0 * 0.75);
        font.setBold(true);
        setFont(font);
        const QFontMetrics metrics(font);
        // The extra 8 px of width and 4 px of height leave the 4 px left and 2 px top offsets used
        // when painting, with the same margins on the far sides.
        setFixedSize(metrics.horizontalAdvance(_text) + 8, metrics.height() + 4);
    }

    QString text() const { return _text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A horizontal gradient across the full width, so the colour changes from the first letter
        // to the last.
        QLinearGradient gradient(0, 0, width(), 0);
        gradient.setColorAt(0, Qt::white);
        gradient.setColorAt(1, rgba(titleBlue));
        QPainterPath path;
        // Text is turned into a path so it can be filled with the gradient; the baseline sits at
        // ascent + 2 to match the height margin.
        path.addText(4, QFontMetrics(font()).ascent() + 2, font(), _text);
        painter.fillPath(path, gradient);
    }

private:
    QString _text;
};

// One feature: icon in a tinted square, title, description. Rises and lightens while hovered.
class FeatureCard : public QWidget
{
public:
    FeatureCard(const WelcomeFeature &feature, QWidget *parent)
        : QWidget(parent)
        , _feature(feature)
    {
        setObjectName(QStringLiteral("featureCard"));
        setAccessibleName(feature.title);
        setAccessibleDescription(feature.description);
        setFixedSize(cardWidth, cardHeight);
        setAttribute(Qt::WA_Hover);
        // Hover lift takes 160 ms and slows down towards its end.
        _animation.setDuration(160);
        _animation.setEasingCurve(QEasingCurve::OutCubic);
        // Each animation frame stores the new lift and schedules a repaint; paintEvent reads _lift
        // for position, shadow, fill and border.
        connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            _lift = value.toDouble();
            update();
        });
    }

    double lift() const { return _lift; }

protected:
    void enterEvent(QEnterEvent *event) override
    {
        QWidget::enterEvent(event);
        animateTo(1);
    }
    void leaveEvent(QEvent *event) override
    {
        QWidget::leaveEvent(event);
        animateTo(0);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Insets the card 4 px on every side to leave room for the shadow, and moves it up by 3 px
        // × lift: at rest it spans y 4 to 124, fully hovered y 1 to 121.
        const QRectF card = QRectF(rect()).adjusted(4, 4 - 3 * _lift, -4, -4 - 3 * _lift);
        if (_lift > 0) {
            // Four rounded rectangles, each 1 px wider than the last and shifted 3 px down, with
            // alpha 18 × lift; where they overlap the shadow darkens, so at lift 1 the inner area
            // carries four layers of alpha 18.
            for (int spread = 1; spread <= 4; ++spread) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(0, 0, 0, int(18 * _lift)));
                painter.drawRoundedRect(card.adjusted(-spread, -spread + 3, spread, spread + 3),
                    14 + spread, 14 + spread);
            }
        }
        QLinearGradient ground(card.topLeft(), card.bottomRight());
        // Lightens the fill with the lift: fully hovered, the top-left end is at 118 % and the
        // bottom-right at 112 %.
        ground.setColorAt(0, rgba(theme::surfaceContainerHigh).lighter(100 + int(18 * _lift)));
        ground.setColorAt(1, rgba(theme::surfaceContainer).lighter(100 + int(12 * _lift)));
        QColor border = rgba(theme::outlineVariant);
        const QColor hoverBorder = rgba(theme::primary, 0.45);
        // Blends each channel linearly from outlineVariant to the primary colour at 45 % alpha; at
        // lift 0.5 the border sits halfway between the two.
        border.setRgbF(border.redF() + (hoverBorder.redF() - border.redF()) * _lift,
            border.greenF() + (hoverBorder.greenF() - border.greenF()) * _lift,
            border.blueF() + (hoverBorder.blueF() - border.blueF()) * _lift,
            border.alphaF() + (hoverBorder.alphaF() - border.alphaF()) * _lift);
        painter.setPen(QPen(border, 1));
        painter.setBrush(ground);
        // A half-pixel inset so the 1 px pen falls on whole pixels instead of blurring across two.
        painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);

        // A 32 px tinted square 14 px inside the card; the icon is painted 20 px wide within it
        // thanks to the 6 px margins.
        const QRectF square(card.left() + 14, card.top() + 14, 32, 32);
        painter.setPen(Qt::NoPen);
        painter.setBrush(rgba(theme::primary, 0.14));
        painter.drawRoundedRect(square, 8, 8);
        icons::paint(painter, square.adjusted(6, 6, -6, -6), _feature.icon, rgba(theme::primary));

        QFont title = theme::sizedFont(this, 14);
        title.setWeight(QFont::DemiBold);
        painter.setFont(title);
        painter.setPen(rgba(theme::onSurface));
        // At rest the square spans y 18 to 50, the 20 px title row 60 to 80, and the body 82 down
        // to 8 px above the card bottom, which is 124 − 80 − 8 = 36 px of wrapped text.
        const QRectF titleRect(card.left() + 14, square.bottom() + 10, card.width() - 28, 20);
        painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, _feature.title);
        QFont body = theme::sizedFont(this, 12);
        painter.setFont(body);
        painter.setPen(rgba(theme::onSurfaceVariant));
        const QRectF bodyRect(card.left() + 14, titleRect.bottom() + 2, card.width() - 28,
            card.bottom() - titleRect.bottom() - 8);
        painter.drawText(
            bodyRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, _feature.description);
    }

private:
    // Starts from the current lift rather than from 0 or 1, so leaving mid-animation reverses
    // smoothly. Each run lasts the full 160 ms whatever the distance.
    void animateTo(double target)
    {
        _animation.stop();
        _animation.setStartValue(_lift);
        _animation.setEndValue(target);
        _animation.start();
    }

    WelcomeFeature _feature;
    QVariantAnimation _animation;
    double _lift = 0; // 0 at rest, 1 hovered
};

// Lays the cards out in centred rows that wrap, cardSpacing apart.
class CardGrid : public QWidget
{
public:
    explicit CardGrid(QWidget *parent)
        : QWidget(parent)
    {
        // The height is not fixed here; the layout asks heightForWidth, because the number of rows
        // depends on the width.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }

    // Only records the card for positioning; the card must already be a child of the grid, as the
    // constructor's loop makes it.
    void addCard(QWidget *card) { _cards.append(card); }

    bool hasHeightForWidth() const override { return true; }
    // Rows are rounded up: 13 cards at width 940 give 4 per row, (13 + 3) / 4 = 4 rows, and 4 ×
    // 128 + 3 × 12 = 548 px. With no cards it returns 0.
    int heightForWidth(int width) const override
    {
        const int perRow = columns(width);
        const int rows = (int(_cards.size()) + perRow - 1) / perRow;
        return rows * cardHeight + std::max(0, rows - 1) * cardSpacing;
    }
    QSize sizeHint() const override { return {maxContentWidth, heightForWidth(maxContentWidth)}; }
    // At one card's width there is a single column, so 13 cards need 13 × 128 + 12 × 12 = 1808 px.
    QSize minimumSizeHint() const override { return {cardWidth, heightForWidth(cardWidth)}; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // Each row is centred on its own width, so a short last row sits in the middle. At width
        // 940 a full row of 916 px starts at x 12, and the thirteenth card, alone in its row,
        // starts at (940 − 220) / 2 = 360.
        const int perRow = columns(width());
        for (int i = 0; i < _cards.size(); ++i) {
            const int row = i / perRow;
            const int inRow = std::min(perRow, int(_cards.size()) - row * perRow);
            const int rowWidth = inRow * cardWidth + (inRow - 1) * cardSpacing;
            const int x = (width() - rowWidth) / 2 + (i % perRow) * (cardWidth + cardSpacing);
            _cards.at(i)->move(x, row * (cardHeight + cardSpacing));
        }
    }

private:
    // One spacing is added because n cards need only n − 1 gaps: width 452 gives 464 / 232 = 2
    // columns. The minimum of 1 keeps at least one column, and avoids dividing by zero in
    // heightForWidth, when the widget is narrower than a card.
    static int columns(int width)
    {
        return std::max(1, (width + cardSpacing) / (cardWidth + cardSpacing));
    }

    QList<QWidget *> _cards;
};

} // namespace

// Built once on first call and shared afterwards; the order here is the order of the cards.
const QList<WelcomeFeature> &WelcomeView::features()
{
    static const QList<WelcomeFeature> list {
        {QStringLiteral("layers"), QStringLiteral("Organise pages"),
            QStringLiteral("Merge, extract, rotate, delete, reorder and insert.")},
        {QStringLiteral("border_color"), QStringLiteral("Annotate"),
            QStringLiteral("Highlight, underline and strike through.")},
        {QStringLiteral("sticky_note_2"), QStringLiteral("Notes"),
            QStringLiteral("Sticky notes placed wherever you click.")},
        {QStringLiteral("draw"), QStringLiteral("Sign"),
            QStringLiteral("Draw a signature and place it on the page.")},
        {QStringLiteral("approval"), QStringLiteral("Stamps"),
            QStringLiteral("13 rubber stamps: APPROVED, DRAFT, VOID and more.")},
        {QStringLiteral("checklist"), QStringLiteral("Forms"),
            QStringLiteral("Fill text fields, checkboxes and dropdowns, then flatten.")},
        {QStringLiteral("lock"), QStringLiteral("Protect"),
            QStringLiteral("AES-256 encryption with print and copy permissions.")},
        {QStringLiteral("branding_watermark"), QStringLiteral("Watermark"),
            QStringLiteral("Diagonal text across every page.")},
        {QStringLiteral("compress"), QStringLiteral("Compress"),
            QStringLiteral("Re-save at the best compression.")},
        {QStringLiteral("article"), QStringLiteral("Extract text"),
            QStringLiteral("Copy it or export it as .txt.")},
        {QStringLiteral("document_scanner"), QStringLiteral("OCR"),
            QStringLiteral("Recognise text in scanned documents.")},
        {QStringLiteral("image"), QStringLiteral("Export"), QStringLiteral("Every page as a PNG.")},
        {QStringLiteral("history"), QStringLiteral("Versions"),
            QStringLiteral("Undo, redo and jump back to any earlier state.")},
    };
    return list;
}

// packages and features grow together, one entry per missing tool; only OCR is checked, so an
// available OCR gives the empty Notice, which hides the banner. Without it the line reads "Some
// features are unavailable: OCR." and the hint is Tools::installHint("tesseract").
WelcomeView::Notice WelcomeView::toolsNotice(ToolStatus status)
{
    QStringList packages;
    QStringList features;
    if (!status.ocrAvailable) {
        packages.append(QStringLiteral("tesseract"));
        features.append(QStringLiteral("OCR"));
    }
    if (packages.isEmpty())
        return {};
    return {QStringLiteral("Some features are unavailable: ") + features.join(QStringLiteral(", "))
            + QLatin1Char('.'),
        Tools::installHint(packages.join(QLatin1Char(' ')))};
}

// _tools is held by reference and read again on each show, so the Tools object must outlive the
// view.
WelcomeView::WelcomeView(Tools &tools, std::function<void()> openAction, QWidget *parent)
    : QWidget(parent)
    , _tools(tools)
{
    setObjectName(QStringLiteral("welcomeView"));

    // widgetResizable makes the page follow the viewport's width, and with horizontal scrolling
    // turned off the card grid wraps instead of scrolling sideways.
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("welcomePage"));
    auto *outer = new QHBoxLayout(page);
    outer->setContentsMargins(24, 24, 24, 24);
    auto *content = new QWidget(page);
    content->setMaximumWidth(maxContentWidth);
    // The content (stretch 100) is capped at maxContentWidth; once it reaches the cap, the two
    // equal stretches take what is left, keeping it centred.
    outer->addStretch(1);
    outer->addWidget(content, 100);
    outer->addStretch(1);
    scroll->setWidget(page);
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(scroll);

    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new LogoGlow(content), 0, Qt::AlignHCenter);
    column->addWidget(
        new GradientTitle(QStringLiteral("Welcome to Papyrion"), content), 0, Qt::AlignHCenter);
    auto *subtitle = new QLabel(
        QStringLiteral("The professional Swiss army knife for your PDF documents"), content);
    subtitle->setObjectName(QStringLiteral("welcomeSubtitle"));
    subtitle->setFont(theme::sizedFont(subtitle, 15));
    theme::setTextColor(subtitle, theme::onSurfaceVariant);
    column->addWidget(subtitle, 0, Qt::AlignHCenter);
    column->addSpacing(12);

    auto *open = new QPushButton(QStringLiteral("Open a PDF"), content);
    open->setObjectName(QStringLiteral("welcomeOpenButton"));
    open->setProperty("filled", true);
    open->setIcon(icons::icon(QStringLiteral("folder_open"), QColor::fromRgba(theme::onPrimary)));
    // The action is moved into the slot and checked, so an empty std::function leaves the button
    // doing nothing.
    connect(open, &QPushButton::clicked, this, [openAction = std::move(openAction)] {
        if (openAction)
            openAction();
    });
    column->addWidget(open, 0, Qt::AlignHCenter);
    auto *hint = new QLabel(QStringLiteral("or drop a PDF anywhere on this window"), content);
    hint->setObjectName(QStringLiteral("welcomeDropHint"));
    theme::setTextRole(hint, theme::TextRole::secondary);
    column->addWidget(hint, 0, Qt::AlignHCenter);
    column->addSpacing(8);

    _notice = new QWidget(content);
    _notice->setObjectName(QStringLiteral("toolsNotice"));
    // A plain QWidget paints a style-sheet background only with this attribute; the selector names
    // the object, so the frame style does not reach the notice's child labels.
    _notice->setAttribute(Qt::WA_StyledBackground);
    _notice->setStyleSheet(
        QStringLiteral("#toolsNotice { background: %1; border: 1px solid %2;"
                       " border-radius: 10px; }")
            .arg(rgba(amber, 0.08).name(QColor::HexArgb), rgba(amber, 0.35).name(QColor::HexArgb)));
    auto *noticeRow = new QHBoxLayout(_notice);
    noticeRow->setContentsMargins(14, 12, 14, 12);
    noticeRow->setSpacing(12);
    auto *warning = new QLabel(_notice);
    // Rendered at the screen's device pixel ratio so the 22 px icon stays sharp on high-density
    // displays.
    warning->setPixmap(
        icons::pixmap(QStringLiteral("warning_amber"), 22, rgba(amber), devicePixelRatioF()));
    noticeRow->addWidget(warning, 0, Qt::AlignTop);
    auto *noticeText = new QVBoxLayout;
    noticeText->setSpacing(4);
    _noticeLine = new QLabel(_notice);
    _noticeLine->setObjectName(QStringLiteral("toolsNoticeLine"));
    _noticeLine->setWordWrap(true);
    QFont bold = _noticeLine->font();
    bold.setBold(true);
    _noticeLine->setFont(bold);
    _noticeHint = new QLabel(_notice);
    _noticeHint->setObjectName(QStringLiteral("toolsNoticeHint"));
    // Selectable so the user can copy the install hint.
    _noticeHint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    theme::setTextRole(_noticeHint, theme::TextRole::secondary);
    noticeText->addWidget(_noticeLine);
    noticeText->addWidget(_noticeHint);
    noticeRow->addLayout(noticeText, 1);
    column->addWidget(_notice);
    column->addSpacing(12);

    auto *heading = new QLabel(QStringLiteral("Everything you can do"), content);
    heading->setObjectName(QStringLiteral("welcomeFeaturesHeading"));
    theme::setTextRole(heading, theme::TextRole::emphasis);
    column->addWidget(heading, 0, Qt::AlignLeft);
    auto *grid = new CardGrid(content);
    for (const WelcomeFeature &feature : features()) {
        // A copy, so the fallback icon never changes the shared list returned by features().
        WelcomeFeature shown = feature;
        shown.icon = iconOr(feature.icon, QStringLiteral("star"));
        auto *card = new FeatureCard(shown, grid);
        grid->addCard(card);
    }
    column->addWidget(grid);
    // The trailing stretch keeps everything at the top when the window is taller than the content.
    column->addStretch(1);
    // Fills and shows or hides the notice before the first show.
    refreshToolsNotice();
}

void WelcomeView::refreshToolsNotice()
{
    const Notice notice = toolsNotice(_tools.status());
    _noticeLine->setText(notice.line);
    _noticeHint->setText(notice.hint);
    // The notice is visible only when toolsNotice produced a line.
    _notice->setVisible(!notice.line.isEmpty());
}

// Reads the status again each time the view is shown, for example when it returns after a document
// is closed.
void WelcomeView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refreshToolsNotice();
}

} // namespace papyrion
