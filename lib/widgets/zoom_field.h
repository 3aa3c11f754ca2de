#pragma once

#include <QWidget>

#include <optional>

class QAction;
class QLineEdit;
class QToolButton;

namespace papyrion {

// The toolbar's zoom: the percentage in a small field ("125 %"), which takes a typed one with
// Enter, and a menu of sizes with Fit width and Fit page. Hidden while no document is open.
class ZoomField : public QWidget
{
    Q_OBJECT

public:
    // fitWidth and fitPage are the editor's actions, offered in the menu.
    ZoomField(QAction *fitWidth, QAction *fitPage, QWidget *parent = nullptr);

    // none: nothing to show (no document yet). The field keeps what the user is typing.
    void setPercent(std::optional<double> percent);
    QLineEdit *field() const { return _field; }
    // "125 %" for 125.4.
    static QString text(double percent);
    // The percentage in a typed text ("150", "150%", " 75 % "); none for anything else.
    static std::optional<double> parse(const QString &typed);

Q_SIGNALS:
    void percentRequested(double percent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void submit();
    void showPercent();

    QLineEdit *_field = nullptr;
    QToolButton *_menuButton = nullptr;
    std::optional<double> _percent;
};

} // namespace papyrion
