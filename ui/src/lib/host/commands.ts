// Every command the desktop host answers, with its arguments and its result,
// typed the way locale keys are: a misspelt name or a wrong argument fails the
// type check. A new host command is one entry in HostCommands (or, from a
// module of its own, an interface merge into it:
// `declare module '../host/commands' { interface HostCommands { … } }`).

/** Commands that take no arguments. */
type NoArgs = Record<string, never>;

/** A page the host fetched: the same shape as the fetch proxy's answer. */
export interface PageContent {
  html: string;
  finalUrl: string;
  contentType: string;
}

/** A newer release the host found; `body` holds its notes. */
export interface UpdateInfo {
  version: string;
  body: string | null;
}

export interface HostCommands {
  start_capture: { args: NoArgs; result: null };
  request_capture_image: { args: NoArgs; result: string };
  cancel_capture: { args: NoArgs; result: null };
  finish_capture: { args: { text: string }; result: null };
  ocr_image: { args: { image: string }; result: string };
  collect_url: { args: { url: string }; result: PageContent };
  /** `baseUrl`: the chosen sync server's feed instead of the build's. */
  check_update: { args: { baseUrl?: string }; result: UpdateInfo | null };
  install_update: { args: NoArgs; result: null };
  /** Whether this build carries a key to verify releases with. */
  update_status: { args: NoArgs; result: { signed: boolean } };
  /** The collection's records, as [key, text] entries of the host's database. */
  store_load: { args: NoArgs; result: { entries: [string, string][] } };
  /** One transaction: these entries written, those keys removed. */
  store_commit: { args: { puts: [string, string][]; deletes: string[] }; result: null };
}

export type HostCommand = keyof HostCommands;
export type CommandArgs<C extends HostCommand> = HostCommands[C]['args'];
export type CommandResult<C extends HostCommand> = HostCommands[C]['result'];

/** The argument list of a command call: none for a command without arguments. */
export type CommandCall<C extends HostCommand> = CommandArgs<C> extends NoArgs ? [] : [args: CommandArgs<C>];
