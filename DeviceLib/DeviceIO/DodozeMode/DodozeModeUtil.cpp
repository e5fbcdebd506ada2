#include "DeviceLib/DeviceIO/DodozeMode/DodozeModeUtil.h"

#include "ANT/ANT_IoLink.h"
#include "GLO/GLO_Exception.h"
#include "platform/Log.h"

#include <QFileInfo>

void DodozeModeUtil::populateError(Error* error, qint64 code, const QString& message,
                                   const glo::Exception_t& exception) {
  if (!error) return;
  QString text = QStringLiteral("DodozeModeIoLink: %1 [").arg(message);
  text += QStringLiteral("File: %1 at Line: %2")
              .arg(QFileInfo(QString::fromStdString(exception.File())).fileName())
              .arg(exception.Line());
  if (!exception.Message().empty())
    text += QStringLiteral(" Reason: %1").arg(QString::fromStdWString(exception.Message()));
  text += QLatin1Char(']');
  DLOG_ERROR("{}", text);
  QVariantMap info = error->userInfo();
  info.insert(QLatin1String(kLocalizedDescriptionKey), text);
  *error = Error(QLatin1String(kDeviceErrorDomain), code, info);
}

bool DodozeModeUtil::guard(const QString& operation, const Codes& codes, Error* error,
                           const std::function<bool()>& body, const QString& transport) {
  const QString failed = operation + QStringLiteral(" Failed") + transport;
  try {
    return body();
  } catch (const glo::Timeout_t& e) {
    populateError(error, codes.timeout, operation + QStringLiteral(" Timeout") + transport, e);
  } catch (const ant::AuthenticateReject_t& e) {
    if (codes.authenticationOfItsOwn)
      populateError(error, codes.authenticationRejected,
                    operation + QStringLiteral(" Authentication Rejected") + transport, e);
    else populateError(error, codes.failed, failed, e);
  } catch (const glo::Exception_t& e) {
    populateError(error, codes.failed, failed, e);
  } catch (...) {
    populateError(error, codes.unknown, failed + QStringLiteral(": Unknown Exception"), glo::Exception_t());
  }
  return false;
}
