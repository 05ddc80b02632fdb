/*
 * Prepares the DirectPlay object and the connection that a net game runs on. OnInitDialog replaces
 * the object and lists its connections by name; OnOK enumerates them again to find the chosen name
 * and initialises that connection. The results are left in shared net state rather than in the
 * dialog, so callers look there after DoModal.
 */
#include "net/dialogs/CConnectionDlg.h"

#include <mutex>

#include "net/players/PlayerSlots.h"
#include "net/session/NetSession.h"

namespace net {

using win::ControlKind;

void RegisterConnectionDlgTemplate() {
    static std::once_flag once;
    std::call_once(once, [] {
        win::DialogTemplate t;
        t.id = kConnectionDlgId;
        t.caption = "Connection";
        t.cx = 186;
        t.cy = 70;
        t.controls = {
            {0, ControlKind::Static, "Select a connection type", 7, 7, 172, 10},
            {kConnectionListId, ControlKind::ComboBox, "", 7, 20, 172, 60},
            {win::IDOK, ControlKind::DefPushButton, "OK", 73, 49, 50, 14},
            {win::IDCANCEL, ControlKind::PushButton, "Cancel", 129, 49, 50, 14},
        };
        win::RegisterDialogTemplate(std::move(t));
    });
}

std::vector<std::string> OrderConnectionNames(const std::vector<dplay::Connection>& connections) {
    std::vector<std::string> names;
    for (const dplay::Connection& c : connections) {
        // Each IPX entry goes to the very front, so several of them end up reversed: A, IPX1, B,
        // IPX2 gives IPX2, IPX1, A, B.
        if (c.serviceProvider == dplay::DPSPGUID_IPX)
            names.insert(names.begin(), c.shortName);
        else
            names.push_back(c.shortName);
    }
    return names;
}

CConnectionDlg::CConnectionDlg(win::Window* parent) : Dialog(kConnectionDlgId, parent) {
    RegisterConnectionDlgTemplate();
}

win::BOOL CConnectionDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    // Cleared before anything can fail, so that a cancelled or failed dialog does not leave an
    // earlier connection marked as ready.
    ConnectionReady = 0;
    if (dplay::DirectPlay* old = TheDirectPlay()) {
        // The session must be closed while its object still exists; after the release there is
        // nothing left to close it through.
        if (SessionOpen) old->Close();
        ReleaseDirectPlayObject();
        SessionOpen = 0;
    }
    std::unique_ptr<dplay::DirectPlay> object = dplay::CreateDirectPlay();
    if (!object) {
        win::MessageBox(this, "Unable to initialize DirectPlay");
        // The dialog is ended from within its own initialisation, as there is nothing to choose
        // from without an object.
        EndDialog(win::IDCANCEL);
        return TRUE;
    }
    AdoptDirectPlayObject(std::move(object));

    // AddConnectionCallback: every connection is taken; the lister always continues.
    std::vector<dplay::Connection> connections;
    TheDirectPlay()->EnumConnections(
        nullptr,
        [&connections](const dplay::Connection& c) {
            connections.push_back(c);
            return true;
        },
        dplay::DPCONNECTION_DIRECTPLAY);
    for (const std::string& name : OrderConnectionNames(connections))
        AddString(kConnectionListId, name);
    if (GetCount(kConnectionListId) == 0) {
        win::MessageBox(this, "No Directplay interfaces were found");
        EndDialog(win::IDCANCEL);
        return TRUE;
    }
    // Preselects the top entry, which is an IPX provider if there is one, so OK works without a
    // choice.
    SetCurSel(kConnectionListId, 0);
    return TRUE;
}

void CConnectionDlg::OnOK() {
    const int sel = GetCurSel(kConnectionListId);
    const std::string chosen = sel >= 0 ? GetLBText(kConnectionListId, sel) : std::string();
    dplay::DirectPlay* dp = TheDirectPlay();
    // Starts as a failure, so that a missing object or an empty selection falls through to the
    // error message.
    dplay::HRESULT enumResult = dplay::DPERR_GENERIC;
    if (dp && sel >= 0) {
        // InitConnectionCallback: the first connection of that name. It is initialised once the
        // enumeration is over, so that the provider is not re-entered from its own lister.
        std::optional<dplay::Connection> match;
        enumResult = dp->EnumConnections(
            nullptr,
            [&](const dplay::Connection& c) {
                if (c.shortName != chosen) return true;
                match = c;
                return false;
            },
            dplay::DPCONNECTION_DIRECTPLAY);
        // An address longer than the kept copy is refused rather than cut.
        if (match && match->address.size() <= kConnectionAddressBytes) {
            // Kept before the initialisation is tried, so it may be set although the connection
            // failed; ConnectionReady tells the two apart.
            ConnectionAddress = match->address;
            const dplay::HRESULT hr = dp->InitializeConnection(match->address, 0);
            // A connection that was initialised earlier is as usable as a new one, so that code
            // counts as success.
            if (hr == dplay::DP_OK || hr == dplay::DPERR_ALREADYINITIALIZED) ConnectionReady = 1;
        }
    }
    if (ConnectionReady && enumResult == dplay::DP_OK) {
        EndDialog(win::IDOK);
        return;
    }
    // A failure closes the dialog instead of offering another choice; opening it again starts with
    // a fresh DirectPlay object.
    win::MessageBox(this, "Unable to Initialize connection");
    EndDialog(win::IDCANCEL);
}

} // namespace net
