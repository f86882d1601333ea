// A folder of outputs replaced as a whole: its files are written into a
// hidden temporary folder beside the target, which is swapped in for the
// earlier folder in one step at the end. Whatever stops a run, even a kill
// or a power cut, the target holds either the earlier run's files or the
// new run's, never a mix.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace codedemo {

// Tells the names that a run leaves in its folder.
using OwnName = std::function<bool(std::string_view name)>;

// Checks, before anything is run, that target can be replaced: missing (its
// parent must take new files) or a folder holding nothing but names that
// ownName accepts. Throws OutputFailure; a foreign file is named, saying that
// it is not ownKind ("a run's frame").
void checkReplaceableFolder(const std::string& target, const OwnName& ownName,
                            std::string_view ownKind);

class OutputFolder {
  public:
    // Creates the temporary folder; throws OutputFailure.
    OutputFolder(const std::string& target, OwnName ownName);
    // Without commit the temporary folder is removed with what it holds.
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // Where a file of the folder is written until commit.
    std::string writePath(const std::string& name) const;
    // How the user will know it: the target's path with the name.
    std::string shownPath(const std::string& name) const;

    // Tells that the file name is complete. The data of the one before it
    // is waited for now, while the next is made, so that the end has little
    // left to wait for.
    void written(const std::string& name);
    // Waits until the data of the complete file name is on the disk; 0 or
    // the error number. Any thread may wait, for files of its own.
    int waitFor(const std::string& name) const;
    // Tells that the file name is complete and waitFor has waited for it.
    void settled(const std::string& name);

    // Makes the files durable and puts the folder in the target's place;
    // the earlier folder's own files are removed. Throws OutputFailure (and
    // then the target stays as it was).
    void commit();
    void discard();

  private:
    std::string shown_;
    std::string target_;  // resolved: a link to a folder stays a link
    std::string temporary_;
    OwnName ownName_;
    std::string previous_;
    std::unordered_set<std::string> settled_;
    int syncError_ = 0;
    bool done_ = false;
};

}  // namespace codedemo
