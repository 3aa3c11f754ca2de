#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "screens/editor_context.h"

namespace papyrion {

// The signing commands: the list of signing certificates, to create and delete them.
// Interface thread.
class SigningCommands : public QObject
{
    Q_OBJECT

public:
    explicit SigningCommands(const EditorContext &context);

    QCoro::Task<> manageCertificates();

private:
    QPointer<QWidget> _host;
    std::shared_ptr<CertificateService> _certificates;
};

} // namespace papyrion
