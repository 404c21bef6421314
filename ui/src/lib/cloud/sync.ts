/** Asks for an upload of the collection; uploading arrives with the sync client. */
export function scheduleCloudPush(): void {}
