/*
 * Replaces files through QSaveFile, so that the target changes only at the commit, puts a refusal
 * into English and joins names to a folder's path.
 */
#include <serial/localfile.h>

#include <QSaveFile>

namespace LocalFile {

Replacement ReplaceWhole(const std::string& path, std::string_view bytes)
{
    using Failure = Replacement::Failure;
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return {Failure::Create, file.errorString().toStdString()};
    qint64 done = 0;
    const auto size = static_cast<qint64>(bytes.size());
    // One write may take only part of the bytes. A result of 0 or less leaves done short of size,
    // which skips the commit; empty input commits an empty file.
    while (done < size) {
        const qint64 written = file.write(bytes.data() + done, size - done);
        if (written <= 0)
            break;
        done += written;
    }
    if (done == size && file.commit())
        return {};
    // A file not committed is removed with its QSaveFile.
    return {file.error() == QFileDevice::ResourceError ? Failure::DiskFull : Failure::Write, file.errorString().toStdString()};
}

std::string ReplaceProblem(const std::string& path)
{
    const std::optional<OperatorText::Phrase> refusal = ReplaceRefusal(path);
    return refusal ? OperatorText::InEnglish(*refusal) : std::string();
}

Folder::Folder(std::string path, int handle)
    : m_path(std::move(path))
    , m_handle(handle)
{
}

std::string Folder::PathOf(const std::string& name) const
{
    // An empty path yields the bare name, and "/" gains no second slash.
    return m_path.empty() || m_path.back() == '/' ? m_path + name : m_path + "/" + name;
}

} // namespace LocalFile
