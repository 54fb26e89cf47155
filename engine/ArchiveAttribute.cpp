#include "ArchiveAttribute.h"

#include "UserMessages.h"

namespace quorvel {
namespace {

// FAT and exFAT, and a FUSE block mount whose device could not be read, which is most
// often a card's.
bool mayBeReadAsOneFile(const VolumeKind& kind)
{
    return kind.format == VolumeFormat::fat || kind.format == VolumeFormat::exfat ||
           (kind.format == VolumeFormat::unknown && kind.type.rfind("fuseblk", 0) == 0);
}

}  // namespace

void markForCardReaders(JobContext& host, const File& folder, const std::string& folderPath,
                        std::optional<VolumeKind> kind)
{
    FileSystem& fileSystem = host.fileSystem();
    if (!kind) {
        auto asked = fileSystem.volumeKind(folder.path());
        // A volume whose kind cannot be told gets no attribute and no line about it.
        if (!asked)
            return;
        kind = std::move(*asked);
    }
    if (!mayBeReadAsOneFile(*kind))
        return;
    if (!kind->canSetArchiveAttribute()) {
        host.archiveAttributeTold(folderPath, false,
                                  messages::archiveAttributeNotSet(folderPath, *kind,
                                                                   "its driver, " + kind->type +
                                                                       ", cannot set it"));
        return;
    }
    if (auto set = fileSystem.setArchiveAttribute(folder); !set)
        host.archiveAttributeTold(folderPath, false,
                                  messages::archiveAttributeNotSet(folderPath, *kind,
                                                                   set.error().reason()));
    else
        host.archiveAttributeTold(folderPath, true, {});
}

}  // namespace quorvel
