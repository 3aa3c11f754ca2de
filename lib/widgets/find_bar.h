#pragma once

#include <QFrame>

class QLabel;
class QLineEdit;
class QToolButton;

namespace papyrion {

class ToolbarButton;

// The find bar over the top-right corner of the document area: a text field, the match status
// ("3 of 41"), previous and next, a case-sensitivity switch and close. Enter asks for the next
// match, Shift+Enter for the previous one, Escape closes the bar. It follows its parent's size.
class FindBar : public QFrame
{
    Q_OBJECT

public:
    explicit FindBar(QWidget *parent);

    // Shows the bar and focuses the field with its text selected.
    void activate();
    QString text() const;
    Qt::CaseSensitivity caseSensitivity() const;
    void setStatus(const QString &status);
    QLineEdit *field() const { return _field; }
    QLabel *status() const { return _status; }

Q_SIGNALS:
    // The text or the case switch changed.
    void queryChanged(const QString &text, Qt::CaseSensitivity cs);
    void nextRequested();
    void previousRequested();
    // The bar was closed (Escape or its close button); it is hidden already.
    void closed();

public Q_SLOTS:
    void close();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    void emitQuery();

    QLineEdit *_field = nullptr;
    QLabel *_status = nullptr;
    QToolButton *_caseSwitch = nullptr;
};

} // namespace papyrion
