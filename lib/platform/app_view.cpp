#include "platform/app_view.h"

#include "platform/method_channel.h"

#include <QVBoxLayout>

namespace papyrion {

AppView::AppView(QWidget *parent)
    : QWidget(parent)
    , _messenger(new ChannelMessenger(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void AppView::setRoot(QWidget *root)
{
    delete _root;
    _root = root;
    if (_root)
        layout()->addWidget(_root);
}

AppView *AppView::of(const QWidget *widget)
{
    QWidget *top = const_cast<QWidget *>(widget);
    for (QWidget *w = top; w; w = w->parentWidget()) {
        if (auto *view = qobject_cast<AppView *>(w))
            return view;
        top = w;
    }
    // A dialog's chain ends at the main window, which holds the view as a child.
    return top ? top->findChild<AppView *>() : nullptr;
}

} // namespace papyrion
