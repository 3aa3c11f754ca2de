/*
 * Builds the application's dark theme from the colour roles in theme.h. It combines a Fusion-based
 * proxy style for icon sizes, hints and check boxes, a palette, and a style sheet read from a
 * resource with its @names replaced by colours. apply() installs all of these once per
 * QApplication. The remaining public functions set fonts and text colours on single widgets.
 */
#include "widgets/theme.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QStyleFactory>
#include <QStyleOption>

namespace papyrion::theme {

namespace {

// Opaque colours become "#rrggbb"; others become rgba with alpha on the 0 to 255 scale, so primary
// at alpha 0x21 gives "rgba(91, 141, 239, 33)".
QString css(QRgb argb)
{
    const QColor c = QColor::fromRgba(argb);
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

// What the style sheet cannot say: icon sizes, the tooltip delay and round-cornered check boxes.
class ThemeStyle : public QProxyStyle
{
public:
    // The proxy wraps a Fusion style and forwards everything it does not override to it.
    ThemeStyle()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    { }

    int pixelMetric(
        PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        switch (metric) {
        case PM_SmallIconSize:
        case PM_ToolBarIconSize:
        case PM_ButtonIconSize:
            // All three icon metrics use theme::iconSize, 20 px.
            return iconSize;
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
            // Check box indicators are 18 px square, which drawCheckBox fills.
            return 18;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
        QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return tooltipDelayMs;
        // Buttons in dialog button boxes are drawn without the platform's stock icons.
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
        const QWidget *widget) const override
    {
        if (element == PE_IndicatorCheckBox)
            drawCheckBox(option, painter);
        else
            QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

private:
    static void drawCheckBox(const QStyleOption *option, QPainter *painter)
    {
        // A partly checked box (NoChange) counts as on and is drawn filled, with a dash instead of
        // a tick.
        const bool on = option->state & (State_On | State_NoChange);
        const bool enabled = option->state & State_Enabled;
        // A 1 px inset; an 18 px indicator gives a 16 px box.
        const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
        QColor accent = QColor::fromRgba(on ? primary : onSurfaceVariant);
        // Disabled boxes keep their colour at 38% opacity, the same fade as disabled text in the
        // palette.
        if (!enabled)
            accent.setAlphaF(0.38f);

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(accent);
            painter->drawRoundedRect(box, 4, 4);
            QPen mark(QColor::fromRgba(onPrimary), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter->setPen(mark);
            painter->setBrush(Qt::NoBrush);
            const qreal w = box.width(), h = box.height();
            if (option->state & State_NoChange) {
                painter->drawLine(QPointF(box.left() + w * 0.25, box.center().y()),
                    QPointF(box.right() - w * 0.25, box.center().y()));
            } else {
                QPainterPath path;
                // On a 16 px box the tick runs through (3.52, 8.32), (6.72, 11.52) and (12.48,
                // 4.8) relative to the box's top left corner.
                path.moveTo(box.left() + w * 0.22, box.top() + h * 0.52);
                path.lineTo(box.left() + w * 0.42, box.top() + h * 0.72);
                path.lineTo(box.left() + w * 0.78, box.top() + h * 0.30);
                painter->drawPath(path);
            }
        } else {
            painter->setPen(QPen(accent, 2));
            painter->setBrush(Qt::NoBrush);
            // The 2 px outline is centred on its path, so the extra half-pixel inset keeps it
            // inside the indicator rect.
            painter->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        }
        painter->restore();
    }
};

QPalette themePalette()
{
    const auto c = [](QRgb argb) { return QColor::fromRgba(argb); };
    QPalette p;
    p.setColor(QPalette::Window, c(scaffoldBackground));
    p.setColor(QPalette::WindowText, c(onSurface));
    p.setColor(QPalette::Base, c(scaffoldBackground));
    p.setColor(QPalette::AlternateBase, c(surface));
    p.setColor(QPalette::Text, c(onSurface));
    p.setColor(QPalette::PlaceholderText, c(onSurfaceVariant));
    p.setColor(QPalette::Button, c(surfaceContainer));
    p.setColor(QPalette::ButtonText, c(onSurface));
    p.setColor(QPalette::BrightText, c(error));
    p.setColor(QPalette::Highlight, c(primary));
    p.setColor(QPalette::HighlightedText, c(onPrimary));
    p.setColor(QPalette::ToolTipBase, c(surfaceContainerHigh));
    p.setColor(QPalette::ToolTipText, c(onSurface));
    p.setColor(QPalette::Link, c(primary));
    p.setColor(QPalette::LinkVisited, c(primary));
    p.setColor(QPalette::Light, c(surfaceContainerHigh));
    p.setColor(QPalette::Midlight, c(outlineVariant));
    p.setColor(QPalette::Mid, c(outlineVariant));
    p.setColor(QPalette::Dark, c(surface));
    p.setColor(QPalette::Shadow, Qt::black);
    QColor disabledText = c(onSurface);
    disabledText.setAlphaF(0.38f);
    // Only these three text roles get the faded disabled colour; the other roles keep their
    // colours when disabled.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    return p;
}

// The style sheet of widgets/theme.qss with each @name replaced by its colour.
QString themeStyleSheet()
{
    // A missing resource stops the program instead of running with an unstyled interface.
    QFile file(QStringLiteral(":/papyrion/theme/theme.qss"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        qFatal("The style sheet resource :/papyrion/theme/theme.qss is missing");
    const QString sheet = QString::fromUtf8(file.readAll());

    // Each key is the name written after @ in theme.qss; the alpha byte of a derived entry sets
    // its opacity, for example 0x14 = 20 of 255 for hoverAccent.
    const QHash<QString, QString> colours = {
        {QStringLiteral("container"), css(surfaceContainer)},
        {QStringLiteral("high"), css(surfaceContainerHigh)},
        {QStringLiteral("outline"), css(outlineVariant)},
        {QStringLiteral("onPrimary"), css(onPrimary)},
        {QStringLiteral("on"), css(onSurface)},
        {QStringLiteral("selected"), css((primary & 0x00FFFFFF) | 0x21000000)}, // primary at 0.13
        {QStringLiteral("scaffold"), css(scaffoldBackground)},
        {QStringLiteral("primaryHover"), css(0xFF6E9AF1)},
        {QStringLiteral("primary"), css(primary)},
        {QStringLiteral("hoverAccent"), css((primary & 0x00FFFFFF) | 0x14000000)},
        {QStringLiteral("pressedAccent"), css((primary & 0x00FFFFFF) | 0x29000000)},
        {QStringLiteral("disabledFill"), css(0x1FE8EBF0)},
        {QStringLiteral("disabled"), css(0x61E8EBF0)},
        {QStringLiteral("thumbHover"), css(0x66FFFFFF)},
        {QStringLiteral("thumb"), css(0x33FFFFFF)},
    };
    // The letter run is greedy, so "@onPrimary" is looked up as "onPrimary" and "@primaryHover" as
    // "primaryHover", never as "on" or "primary" followed by leftover letters.
    static const QRegularExpression token(QStringLiteral("@([A-Za-z]+)"));
    QString filled;
    qsizetype from = 0;
    for (const QRegularExpressionMatch &match : token.globalMatch(sheet)) {
        // Copies the sheet's text between the end of the previous token and the start of this one.
        filled += QStringView(sheet).sliced(from, match.capturedStart() - from);
        const auto colour = colours.constFind(match.captured(1));
        if (colour == colours.constEnd())
            qFatal("theme.qss names an unknown colour: %s", qPrintable(match.captured(0)));
        filled += *colour;
        from = match.capturedEnd();
    }
    // Appends whatever follows the last token; a sheet with no tokens is returned whole.
    filled += QStringView(sheet).sliced(from);
    return filled;
}

} // namespace

void setTextRole(QLabel *label, TextRole role)
{
    // Starts from the label's current font and palette, so anything a role does not set stays as
    // it was.
    QFont font = label->font();
    QPalette palette = label->palette();
    switch (role) {
    case TextRole::secondary:
        font.setPixelSize(12);
        palette.setColor(QPalette::WindowText, QColor::fromRgba(onSurfaceVariant));
        break;
    case TextRole::emphasis:
        font.setWeight(QFont::DemiBold);
        // Emphasis changes weight and spacing only; the text keeps its current colour and size.
        font.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
        break;
    case TextRole::dialogTitle:
        font.setPixelSize(17);
        font.setWeight(QFont::DemiBold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, -0.2);
        palette.setColor(QPalette::WindowText, QColor::fromRgba(onSurface));
        break;
    }
    label->setFont(font);
    label->setPalette(palette);
}

void apply()
{
    // Once per application object: setting the style sheet again would repolish every widget and
    // drop colours set on them since, such as the window's background.
    static QPointer<QApplication> themed;
    // QPointer turns null when the application object is destroyed, so a new QApplication is
    // themed again even if it gets the same address.
    if (themed == qApp)
        return;
    themed = qApp;
    // QApplication takes ownership of the style object.
    QApplication::setStyle(new ThemeStyle);
    QApplication::setPalette(themePalette());
    QFont font = QApplication::font();
    font.setPixelSize(14);
    QApplication::setFont(font);
    // The style sheet is set after the style, palette and font.
    qApp->setStyleSheet(themeStyleSheet());
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

QFont sizedFont(const QWidget *widget, qreal pixelSize)
{
    QFont font = widget->font();
    // 13 px at a logical resolution of 96 dpi gives 13 * 72 / 96 = 9.75 pt.
    font.setPointSizeF(pixelSize * 72.0 / widget->logicalDpiY());
    return font;
}

void setTextColor(QWidget *widget, QRgb argb)
{
    QPalette palette = widget->palette();
    // Only WindowText changes; the rest of the widget's palette is kept.
    palette.setColor(QPalette::WindowText, QColor::fromRgba(argb));
    widget->setPalette(palette);
}

} // namespace papyrion::theme
