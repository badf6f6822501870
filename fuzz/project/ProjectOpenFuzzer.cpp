// libFuzzer target: arbitrary bytes as a show document and as a crash
// snapshot, opened the way the application opens them. The document file is
// read by the bounded reader, decoded, its cue and layer bookmarks resolved
// through the platform's bookmarks on the thread pool, and applied to a hub
// by ProjectFileManager::openProject; the same bytes as a snapshot file are
// read by the snapshot's bounded reader, decoded and restored by
// ProjectFileManager::restoreRecoveredSession. The first byte picks the
// readers' size limit against the file's size (one byte short, exact, one
// byte over); the rest is the file.
//
// Findings: a reader that passes a file over its limit, refuses one within
// it or returns other bytes; an open or restore whose cue list is not the
// document's cues in order; a snapshot that decodes but does not encode, or
// reads back different.

#include "model/PlaylistItem.h"
#include "model/SessionRecoveryData.h"
#include "playout/PlaylistService.h"
#include "project/PlatformProjectBookmarks.h"
#include "project/ProjectDocumentFile.h"
#include "project/ProjectFileManager.h"
#include "project/ProjectHub.h"
#include "project/SessionRecoveryCoding.h"
#include "project/SessionRecoveryManager.h"
#include "support/FuzzSupport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QThreadPool>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using tv::model::PlaylistItem;

[[noreturn]] void finding(const char* what, const QString& detail = {})
{
    std::fprintf(stderr, "project open: %s%s%s\n", what, detail.isEmpty() ? "" : ": ", qUtf8Printable(detail));
    std::abort();
}

// The cue list as the application's hub keeps it, without the playout
// behind it: stores replace the shared list, everything else is state.
class ListHub final : public tv::project::ProjectHub {
public:
    std::shared_ptr<const CueList> sharedItems() override { return items_; }
    void setItems(std::vector<PlaylistItem> items) override
    {
        items_ = std::make_shared<CueList>(std::move(items));
        ++stores;
    }
    void editItems(const std::function<void(CueList&)>& edit) override
    {
        if (items_.use_count() > 1)
            items_ = std::make_shared<CueList>(*items_);
        edit(*items_);
        ++stores;
    }
    void clearSelection() override {}
    void selectAndLoad(const PlaylistItem&) override {}
    void endAll() override {}
    void clearPreview() override {}
    void clearUndoHistory() override {}
    bool isDirty() override { return dirty_; }
    void setIsDirty(bool dirty) override { dirty_ = dirty; }
    bool isCompositorMode() override { return compositorMode_; }
    void setIsCompositorMode(bool on) override { compositorMode_ = on; }
    void leaveCompositorMode() override { compositorMode_ = false; }

    void reset()
    {
        items_ = std::make_shared<CueList>();
        stores = 0;
        dirty_ = true;
        compositorMode_ = false;
    }

    int stores = 0;

private:
    std::shared_ptr<CueList> items_ = std::make_shared<CueList>();
    bool dirty_ = true;
    bool compositorMode_ = false;
};

struct Opener {
    ListHub hub;
    tv::project::PlatformProjectBookmarks bookmarks;
    std::unique_ptr<tv::project::ProjectFileManager> manager;

    Opener()
    {
        tv::project::ProjectFileManager::Services services;
        services.hub = &hub;
        services.bookmarks = &bookmarks;
        manager = std::make_unique<tv::project::ProjectFileManager>(services);
    }
};

Opener& opener()
{
    static Opener instance;
    return instance;
}

// Runs what the open left on the thread pool and then on the main thread,
// until neither has anything left.
void settle()
{
    do {
        QThreadPool::globalInstance()->waitForDone();
        tv::fuzz::drainMainThread();
    } while (QThreadPool::globalInstance()->activeThreadCount() > 0);
}

// Cues restored or opened: the document's, in its order (bookmarks may have
// moved their files, so only the identities are compared).
void checkCues(const char* road, const std::vector<PlaylistItem>& expected, const ListHub::CueList& stored)
{
    if (stored.size() != expected.size())
        finding(road, QStringLiteral("%1 cues stored of %2").arg(stored.size()).arg(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (stored[i].id != expected[i].id || stored[i].name != expected[i].name
            || stored[i].mediaType != expected[i].mediaType)
            finding(road, QStringLiteral("cue %1 is not the document's").arg(i));
    }
}

std::int64_t limitFor(std::uint8_t choice, std::int64_t size)
{
    switch (choice % 3) {
    case 0:
        return size - 1;
    case 1:
        return size;
    default:
        return size + 1;
    }
}

void checkReader(const char* reader, const tv::model::Result<QByteArray>& read, const QByteArray& bytes,
                 std::int64_t limit)
{
    const bool fits = bytes.size() <= limit;
    if (read && !fits)
        finding(reader, QStringLiteral("a file of %1 bytes passed a limit of %2").arg(bytes.size()).arg(limit));
    if (!read && fits)
        finding(reader, QStringLiteral("a file within its limit was refused: ") + read.error());
    if (read && *read != bytes)
        finding(reader, QStringLiteral("the bytes read are not the file's"));
}

void openDocument(const QString& path, const QByteArray& bytes, std::int64_t limit)
{
    checkReader("document reader", tv::project::readDocumentFile(path, limit), bytes, limit);

    Opener& o = opener();
    o.hub.reset();
    o.manager->openProject(QUrl::fromLocalFile(path));
    settle();
    const auto decoded = tv::playout::PlaylistService::decodeProjectNow(bytes);
    if (!decoded) {
        if (o.hub.stores != 0 || !o.hub.isDirty())
            finding("a document that does not decode changed the show");
        return;
    }
    checkCues("opened document", decoded->items(), *o.hub.sharedItems());
    if (o.hub.isDirty())
        finding("an opened document is still marked changed");
}

void restoreSnapshot(const QString& path, const QByteArray& bytes, std::int64_t limit)
{
    const auto read = tv::project::readBoundedRegularFile(path, limit);
    checkReader("snapshot reader", read, bytes, limit);

    const auto decoded = tv::project::decodeSessionRecovery(bytes);
    if (!decoded)
        return;
    const auto encoded = tv::project::encodeSessionRecovery(*decoded);
    if (!encoded)
        finding("a snapshot decodes but cannot be written", encoded.error());
    const auto again = tv::project::decodeSessionRecovery(*encoded);
    if (!again)
        finding("a snapshot written by us does not read back", again.error());
    if (!(*again == *decoded) || again->projectData.items() != decoded->projectData.items())
        finding("a snapshot changed through a save and load");

    Opener& o = opener();
    o.hub.reset();
    o.manager->restoreRecoveredSession(*decoded);
    settle();
    checkCues("restored snapshot", decoded->projectData.items(), *o.hub.sharedItems());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tv::fuzz::initialiseApplication();
    (void)opener();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tv::fuzz::InputReader input(data, size);
    const std::uint8_t limitChoice = input.byte();
    const auto file = input.rest();
    const QByteArray bytes(reinterpret_cast<const char*>(file.data()), static_cast<qsizetype>(file.size()));
    const std::int64_t limit = limitFor(limitChoice, bytes.size());

    openDocument(tv::fuzz::writeScratchFile(file, QStringLiteral("show.tsvq")), bytes, limit);
    restoreSnapshot(tv::fuzz::writeScratchFile(file, QStringLiteral("Snapshot.json")), bytes, limit);
    return 0;
}
