// The records the assistant reports beside its text: actions it proposes or applies, and memories it
// stores. They arrive from two doors (the chat stream and table reads), so their shape is checked once
// here, where outside data becomes typed data.

export interface ActionRecord {
  id: string;
  message_id: string;
  kind: string;
  summary: string;
  /** `pending`, `applied`, `reverted`, `cancelled` or `stale`; anything else counts as closed. */
  status: string;
  expires_at: string;
  auto: boolean;
  decided_at: string | null;
}

export interface MemoryRecord {
  id: string;
  content: string;
  message_id: string;
}

type JsonObject = Record<string, unknown>;

export function isObject(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Ids are text on the wire; a numeric id from another backend is accepted as its decimal text. */
export function idOf(value: unknown): string | null {
  if (typeof value === 'string' && value !== '') return value;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return null;
}

function textOr(value: unknown, fallback: string): string {
  return typeof value === 'string' ? value : fallback;
}

/** Returns null when the value cannot stand for an action (no usable id). */
export function toActionRecord(value: unknown): ActionRecord | null {
  if (!isObject(value)) return null;
  const id = idOf(value.id);
  if (id === null) return null;
  return {
    id,
    message_id: idOf(value.message_id) ?? '',
    kind: textOr(value.kind, ''),
    summary: textOr(value.summary, ''),
    status: textOr(value.status, ''),
    expires_at: textOr(value.expires_at, ''),
    auto: value.auto === true,
    decided_at: typeof value.decided_at === 'string' ? value.decided_at : null,
  };
}

export function toMemoryRecord(value: unknown): MemoryRecord | null {
  if (!isObject(value)) return null;
  const id = idOf(value.id);
  if (id === null) return null;
  return { id, content: textOr(value.content, ''), message_id: idOf(value.message_id) ?? '' };
}
