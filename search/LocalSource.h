#pragma once

#include "search/LocalSearchStore.h"
#include "search/SearchApiClient.h"
#include "search/VeskSearchSource.h"

// The search source of the local library: blocks come from the sound store;
// sounds of a block that stand for cloud catalogue entries are refreshed
// through the API client before the block is handed on.
class LocalSource : public VeskSearchSource
{
public:
    // Neither is owned; either may be null.
    LocalSource (SearchApiClient* apiClient, LocalSearchStore* database);
    ~LocalSource() override;

    void getNextBlock (int count, BlockCallback callback) override;
    void cancelSearch() override;

    // Whether a block has been asked for and not yet answered.
    bool isRequestPending() const noexcept { return pagePending || cloudUpdateJob != nullptr; }

private:
    void pageReceived (int status, juce::Array<VeskSound> page, int count, const BlockCallback& callback);
    void refreshReceived (const juce::Array<VeskSound>& updated, const juce::StringArray& idsSent, int count, const BlockCallback& callback);
    void deliverPendingBlock (int count, const BlockCallback& callback);

    juce::ThreadPoolJob* cloudUpdateJob = nullptr;
    bool pagePending = false; // the store's paging job is on a block for us
    SearchApiClient* apiClient = nullptr;
    LocalSearchStore* database = nullptr;
    juce::Array<VeskSound> pendingBlock;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LocalSource)
};
