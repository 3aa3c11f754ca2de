#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace papyrion {

// The signing commands: the list of signing certificates, to create and delete them.
// Interface thread.
class SigningCommands : public QObject
{
    Q_OBJECT

public:
    explicit SigningCommands(QWidget *host, QObject *parent = nullptr);

    QCoro::Task<> manageCertificates();

private:
    QPointer<QWidget> _host;
};

} // namespace papyrion
