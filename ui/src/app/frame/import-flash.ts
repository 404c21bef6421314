/** Session key of the note an address import left for the inbox to announce once. */
export const IMPORT_FLASH_KEY = 'vesko-import-flash';
