// Reading a file up to a size limit: whole files at or below the limit,
// also ones larger than one read piece; a larger file is refused.

#include "project/SessionRecoveryManager.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(ReadBoundedRegularFile, ReadsWholeFilesUpToTheLimitAndRefusesLarger)
{
    struct Case {
        qint64 size;
        qint64 limit;
        bool read;
    };
    const qint64 threeMegabytes = qint64{3} << 20;
    for (const Case c : {Case{0, 10, true}, Case{9, 10, true}, Case{10, 10, true}, Case{11, 10, false},
                         Case{threeMegabytes + 7, threeMegabytes + 7, true}, Case{threeMegabytes + 8, threeMegabytes + 7, false}}) {
        tv::test::TempFolder folder;
        const QString path = folder.filePath(QStringLiteral("file.bin"));
        QByteArray content(c.size, '\0');
        for (qint64 i = 0; i < c.size; ++i)
            content[i] = static_cast<char>(i * 31 + i / 251);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(content), c.size);
        file.close();
        const auto bytes = tv::project::readBoundedRegularFile(path, c.limit);
        ASSERT_EQ(bytes.ok(), c.read) << c.size << " bytes, limit " << c.limit;
        if (c.read) {
            EXPECT_TRUE(*bytes == content) << c.size << " bytes";
        }
    }
}

}  // namespace
