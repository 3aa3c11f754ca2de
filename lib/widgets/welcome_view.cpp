#include "widgets/welcome_view.h"

#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace papyrion {

WelcomeView::WelcomeView(std::function<void()> openAction, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("welcomeView"));

    auto *icon = new QLabel(this);
    icon->setPixmap(icons::pixmap(QStringLiteral("picture_as_pdf"), 56,
        QColor::fromRgba(theme::onSurfaceVariant), devicePixelRatioF()));

    auto *title = new QLabel(QStringLiteral("No document open"), this);
    title->setObjectName(QStringLiteral("welcomeTitle"));
    theme::setTextRole(title, theme::TextRole::dialogTitle);

    auto *hint = new QLabel(QStringLiteral("Open a PDF, or drop one here."), this);
    theme::setTextRole(hint, theme::TextRole::secondary);

    auto *open = new QPushButton(QStringLiteral("Open PDF"), this);
    open->setObjectName(QStringLiteral("welcomeOpenButton"));
    open->setProperty("filled", true);
    open->setIcon(icons::icon(QStringLiteral("folder_open"), QColor::fromRgba(theme::onPrimary)));
    connect(open, &QPushButton::clicked, this, [openAction = std::move(openAction)] {
        if (openAction)
            openAction();
    });

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->addStretch(1);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addSpacing(4);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(hint, 0, Qt::AlignHCenter);
    layout->addSpacing(10);
    layout->addWidget(open, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

} // namespace papyrion
