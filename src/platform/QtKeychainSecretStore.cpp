#include "platform/QtKeychainSecretStore.h"

#include <qt6keychain/keychain.h>

#include <QObject>

namespace tv::platform {

namespace {

template <typename Job>
void prepare(Job* job, const QString& account)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(account);
}

}  // namespace

QtKeychainSecretStore::QtKeychainSecretStore(QString service, QString account)
    : service_(std::move(service)), account_(std::move(account)), context_(std::make_unique<QObject>())
{
}

QtKeychainSecretStore::~QtKeychainSecretStore() = default;

void QtKeychainSecretStore::read(ReadCompletion completion)
{
    auto* job = new QKeychain::ReadPasswordJob(service_);  // deletes itself when finished
    prepare(job, account_);
    QObject::connect(job, &QKeychain::Job::finished, context_.get(),
                     [completion = std::move(completion)](QKeychain::Job* finished) {
                         auto* reader = static_cast<QKeychain::ReadPasswordJob*>(finished);
                         ReadResult result;
                         if (reader->error() == QKeychain::NoError)
                             result.text = reader->textData();
                         else if (reader->error() != QKeychain::EntryNotFound)
                             result.error = reader->errorString();
                         if (completion)
                             completion(std::move(result));
                     });
    job->start();
}

void QtKeychainSecretStore::write(const QString& text, WriteCompletion completion)
{
    auto finish = [completion = std::move(completion)](QKeychain::Job* finished) {
        const bool ok = finished->error() == QKeychain::NoError ||
                        (qobject_cast<QKeychain::DeletePasswordJob*>(finished) &&
                         finished->error() == QKeychain::EntryNotFound);
        if (completion)
            completion(ok ? QString() : finished->errorString());
    };
    if (text.isEmpty()) {
        auto* job = new QKeychain::DeletePasswordJob(service_);
        prepare(job, account_);
        QObject::connect(job, &QKeychain::Job::finished, context_.get(), std::move(finish));
        job->start();
        return;
    }
    // The Secret Service stores with "replace": one call, and a failed one
    // leaves the previous item as it was.
    auto* job = new QKeychain::WritePasswordJob(service_);
    prepare(job, account_);
    job->setTextData(text);
    QObject::connect(job, &QKeychain::Job::finished, context_.get(), std::move(finish));
    job->start();
}

}  // namespace tv::platform
