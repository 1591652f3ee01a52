// The page's fixed values, handed over by the build (ui/CMakeLists.txt) from the settings that
// also make the window's content security policy.
export const RUNNING_VERSION = __QUORVANE_VERSION__;

// The hosts the update check and its upgrade link may use; the policy lets the page reach
// exactly these.
export const update_hosts = __QUORVANE_UPDATE_HOSTS__;

export const update_manifest_url = `https://${update_hosts[0]}/update.json`;

export const product_home_page = __QUORVANE_HOME_PAGE__;

// The file-hash lookup service that the file result links to.
export const hash_lookup_host = __QUORVANE_HASH_LOOKUP_HOST__;
