#pragma once

#include "platform/Error.h"

#include <string>

// The sentences a user reads when a job fails, in one place beside the fixed texts of
// Messages.h. Each takes the platform's error (what, where, why) and says what it meant
// for the job.
namespace quorvel::messages {

Error freeSpaceNotMeasured(const Error& error);
Error oldFolderNotRemoved(const Error& error);
Error outputFolderNotCreated(const Error& error);
Error outputFolderNotSaved(const Error& error);

Error inputNotOpened(const Error& error);
Error inputNotMeasured(const Error& error);
Error inputNotClosed(const Error& error);
Error inputNotRead(const Error& error, const std::string& partName);
Error inputShrank(const Error& error, const std::string& partName);
Error inputChanged(const Error& error);

Error partNotCreated(const Error& error, const std::string& partName);
Error partNotWritten(const Error& error, const std::string& partName);
Error partNotSaved(const Error& error, const std::string& partName);

// Split in place: `whereItIs` is the sentence that tells where the file now lies.
Error moveRefused(const Error& error);
Error moveNotSaved(const Error& error, const std::string& whereItIs);
Error movedFileNotOpened(const Error& error, const std::string& whereItIs);
Error movedFileChanged(const Error& error, const std::string& whereItIs);
Error cutFailed(const Error& error, const std::string& partName, const std::string& whereItIs);
Error partFailedInPlace(const Error& error, const std::string& whereItIs);

}  // namespace quorvel::messages
