#include "app.h"

#include "screens/editor_screen.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QVBoxLayout>

namespace papyrion {

namespace {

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
            return theme::iconSize;
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
            return 18;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
        QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return theme::tooltipDelayMs;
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
        const bool on = option->state & (State_On | State_NoChange);
        const bool enabled = option->state & State_Enabled;
        const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
        QColor accent = QColor::fromRgba(on ? theme::primary : theme::onSurfaceVariant);
        if (!enabled)
            accent.setAlphaF(0.38f);

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(accent);
            painter->drawRoundedRect(box, 4, 4);
            QPen mark(
                QColor::fromRgba(theme::onPrimary), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter->setPen(mark);
            painter->setBrush(Qt::NoBrush);
            const qreal w = box.width(), h = box.height();
            if (option->state & State_NoChange) {
                painter->drawLine(QPointF(box.left() + w * 0.25, box.center().y()),
                    QPointF(box.right() - w * 0.25, box.center().y()));
            } else {
                QPainterPath path;
                path.moveTo(box.left() + w * 0.22, box.top() + h * 0.52);
                path.lineTo(box.left() + w * 0.42, box.top() + h * 0.72);
                path.lineTo(box.left() + w * 0.78, box.top() + h * 0.30);
                painter->drawPath(path);
            }
        } else {
            painter->setPen(QPen(accent, 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        }
        painter->restore();
    }
};

QPalette themePalette()
{
    const auto c = [](QRgb argb) { return QColor::fromRgba(argb); };
    QPalette p;
    p.setColor(QPalette::Window, c(theme::scaffoldBackground));
    p.setColor(QPalette::WindowText, c(theme::onSurface));
    p.setColor(QPalette::Base, c(theme::scaffoldBackground));
    p.setColor(QPalette::AlternateBase, c(theme::surface));
    p.setColor(QPalette::Text, c(theme::onSurface));
    p.setColor(QPalette::PlaceholderText, c(theme::onSurfaceVariant));
    p.setColor(QPalette::Button, c(theme::surfaceContainer));
    p.setColor(QPalette::ButtonText, c(theme::onSurface));
    p.setColor(QPalette::BrightText, c(theme::error));
    p.setColor(QPalette::Highlight, c(theme::primary));
    p.setColor(QPalette::HighlightedText, c(theme::onPrimary));
    p.setColor(QPalette::ToolTipBase, c(theme::surfaceContainerHigh));
    p.setColor(QPalette::ToolTipText, c(theme::onSurface));
    p.setColor(QPalette::Link, c(theme::primary));
    p.setColor(QPalette::LinkVisited, c(theme::primary));
    p.setColor(QPalette::Light, c(theme::surfaceContainerHigh));
    p.setColor(QPalette::Midlight, c(theme::outlineVariant));
    p.setColor(QPalette::Mid, c(theme::outlineVariant));
    p.setColor(QPalette::Dark, c(theme::surface));
    p.setColor(QPalette::Shadow, Qt::black);
    QColor disabledText = c(theme::onSurface);
    disabledText.setAlphaF(0.38f);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    return p;
}

QString themeStyleSheet()
{
    using namespace theme;
    QString sheet = QStringLiteral(R"(
QToolTip { background-color: @high; color: @on; border: 1px solid @outline; border-radius: 7px;
           padding: 4px 8px; font-size: 12px; }
QToolBar { background: @container; border: none; min-height: 52px; spacing: 4px; }
QToolButton { background: transparent; border: none; border-radius: 7px; padding: 6px; color: @on; }
QToolButton:hover { background: @high; }
QFrame[frameShape="4"], QFrame[frameShape="5"] { background: @outline; border: none;
           min-width: 1px; min-height: 1px; }
QFrame[frameShape="4"] { max-height: 1px; }
QFrame[frameShape="5"] { max-width: 1px; }
QListView { background: transparent; border: none; outline: 0; }
QListView::item { border-radius: 8px; color: @on; }
QListView::item:hover { background: @high; }
QListView::item:selected { background: @selected; color: @on; }
QDialog { background: @container; border: 1px solid @outline; }
QMenu { background: @container; border: 1px solid @outline; padding: 4px; }
QMenu::item { padding: 6px 16px; border-radius: 6px; color: @on; }
QMenu::item:selected { background: @high; }
QMenu::item:disabled { color: @disabled; }
QMenu::separator { height: 1px; background: @outline; margin: 4px 6px; }
QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox, QComboBox {
           background: @scaffold; color: @on; border: 1px solid @outline; border-radius: 9px;
           padding: 7px 10px; selection-background-color: @primary; selection-color: @onPrimary; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus,
QComboBox:focus { border: 2px solid @primary; padding: 6px 9px; }
QComboBox::drop-down { border: none; width: 24px; }
QComboBox QAbstractItemView { background: @container; border: 1px solid @outline;
           selection-background-color: @high; color: @on; }
QPushButton { background: transparent; color: @primary; border: none; border-radius: 8px;
           padding: 8px 16px; font-size: 14px; font-weight: 600; }
QPushButton:hover { background: @hoverAccent; }
QPushButton:pressed { background: @pressedAccent; }
QPushButton:disabled { color: @disabled; }
QPushButton:default, QPushButton[filled="true"] { background: @primary; color: @onPrimary;
           border-radius: 9px; }
QPushButton:default:hover, QPushButton[filled="true"]:hover { background: @primaryHover; }
QPushButton:default:disabled, QPushButton[filled="true"]:disabled { background: @disabledFill;
           color: @disabled; }
QScrollArea { background: transparent; border: none; }
QScrollBar:vertical { background: transparent; width: 11px; margin: 0; }
QScrollBar:horizontal { background: transparent; height: 11px; margin: 0; }
QScrollBar::handle { background: @thumb; border-radius: 4px; margin: 2px; }
QScrollBar::handle:vertical { min-height: 24px; }
QScrollBar::handle:horizontal { min-width: 24px; }
QScrollBar::handle:hover { background: @thumbHover; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QCheckBox { spacing: 8px; }
QProgressBar { background: @high; border: none; border-radius: 2px; min-height: 4px;
           max-height: 4px; color: @on; text-align: center; }
QProgressBar::chunk { background: @primary; border-radius: 2px; }
QSlider::groove:horizontal { height: 3px; background: @outline; border-radius: 1px; }
QSlider::sub-page:horizontal { height: 3px; background: @primary; border-radius: 1px; }
QSlider::handle:horizontal { background: @primary; width: 14px; height: 14px; margin: -6px 0;
           border-radius: 7px; }
)");
    const std::pair<const char *, QString> colours[] = {
        {"@container", css(surfaceContainer)},
        {"@high", css(surfaceContainerHigh)},
        {"@outline", css(outlineVariant)},
        {"@onPrimary", css(onPrimary)},
        {"@on", css(onSurface)},
        {"@selected", css((primary & 0x00FFFFFF) | 0x21000000)}, // primary at 0.13
        {"@scaffold", css(scaffoldBackground)},
        {"@primaryHover", css(0xFF6E9AF1)},
        {"@primary", css(primary)},
        {"@hoverAccent", css((primary & 0x00FFFFFF) | 0x14000000)},
        {"@pressedAccent", css((primary & 0x00FFFFFF) | 0x29000000)},
        {"@disabledFill", css(0x1FE8EBF0)},
        {"@disabled", css(0x61E8EBF0)},
        {"@thumbHover", css(0x66FFFFFF)},
        {"@thumb", css(0x33FFFFFF)},
    };
    for (const auto &[token, value] : colours)
        sheet.replace(QLatin1String(token), value);
    return sheet;
}

} // namespace

namespace theme {

void setTextRole(QLabel *label, TextRole role)
{
    QFont font = label->font();
    QPalette palette = label->palette();
    switch (role) {
    case TextRole::secondary:
        font.setPixelSize(12);
        palette.setColor(QPalette::WindowText, QColor::fromRgba(onSurfaceVariant));
        break;
    case TextRole::emphasis:
        font.setWeight(QFont::DemiBold);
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
    if (themed == qApp)
        return;
    themed = qApp;
    QApplication::setStyle(new ThemeStyle);
    QApplication::setPalette(themePalette());
    QFont font = QApplication::font();
    font.setPixelSize(14);
    QApplication::setFont(font);
    qApp->setStyleSheet(themeStyleSheet());
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

} // namespace theme

PapyrionApp::PapyrionApp(QWidget *parent)
    : QWidget(parent)
{
    theme::apply();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(createHomeScreen(this));
}

QWidget *createHomeScreen(QWidget *parent)
{
    return new EditorScreen(parent);
}

} // namespace papyrion
