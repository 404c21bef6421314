import { readUnreadableStoredValue } from '../../lib/store/db';
import { backupFileName, buildBackupFile, serializeBackupFile } from '../../lib/store/import';

/** Downloads the whole collection as a backup file; works when storage does not. */
export function exportBackup(): void {
  try {
    download(serializeBackupFile(buildBackupFile()), backupFileName());
  } catch {
    // nothing to download; the warning stays
  }
}

/** Downloads the stored collection that could not be read, exactly as it is kept. */
export function downloadKeptCopy(): void {
  void readUnreadableStoredValue()
    .then((text) => {
      if (text !== null) download(text, `veskora-kept-${new Date().toISOString().slice(0, 10)}.json`);
    })
    .catch(() => {});
}

function download(text: string, name: string): void {
  const blob = new Blob([text], { type: 'application/json' });
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}
