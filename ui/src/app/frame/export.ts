import { backupFileName, buildBackupFile, serializeBackupFile } from '../../lib/store/import';

/** Downloads the whole collection as a backup file; works when storage does not. */
export function exportBackup(): void {
  try {
    const blob = new Blob([serializeBackupFile(buildBackupFile())], { type: 'application/json' });
    const url = URL.createObjectURL(blob);
    const a = document.createElement('a');
    a.href = url;
    a.download = backupFileName();
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  } catch {
    // nothing to download; the warning stays
  }
}
