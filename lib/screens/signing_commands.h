#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace papyrion {

class CertificateService;
class Tools;

// The signing commands: the list of signing certificates, to create and delete them.
// Interface thread.
class SigningCommands : public QObject
{
    Q_OBJECT

public:
    // tools outlive this object; the dialogs are shown over host.
    SigningCommands(Tools &tools, QWidget *host, QObject *parent = nullptr);
    ~SigningCommands() override;

    QCoro::Task<> manageCertificates();

private:
    QPointer<QWidget> _host;
    std::shared_ptr<CertificateService> _certificates; // shared with the dialogs' calls
};

} // namespace papyrion
