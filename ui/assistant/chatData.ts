// Every service call of the assistant screens. Readers raise an Error whose message is the screen's
// sentence; the screens decide which failures they show and which they swallow.

import { supabase } from '../foundation/service';
import { failWith, serviceMessage } from '../foundation/serviceErrors';
import { type ActionRecord, type MemoryRecord, idOf, isObject, toActionRecord, toMemoryRecord } from './records';
import type { StoredMessage } from './turns';

export interface ConversationItem {
  id: string;
  title: string | null;
  updated_at: string;
}

export interface StoredMemory extends MemoryRecord {
  category: string | null;
  source: string | null;
  created_at: string;
}

const ACTION_COLUMNS = 'id,message_id,kind,summary,status,expires_at,auto,decided_at';

function rows(data: unknown): unknown[] {
  return Array.isArray(data) ? data : [];
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

// The memories' failures read "what: message", but with no message a shorter sentence stands alone.
function sentenceOr(what: string, alone: string, error: unknown): string {
  const message = serviceMessage(error);
  return message === null ? alone : `${what}: ${message}`;
}

function present<T>(value: T | null): value is T {
  return value !== null;
}

export async function readConversations(): Promise<ConversationItem[]> {
  const { data, error } = await supabase
    .from('conversations')
    .select('id,title,updated_at')
    .order('updated_at', { ascending: false })
    .limit(30);
  if (error) failWith('대화 목록을 불러오지 못했어요', error);
  return rows(data)
    .map((row): ConversationItem | null => {
      const id = isObject(row) ? idOf(row.id) : null;
      if (!isObject(row) || id === null) return null;
      return { id, title: typeof row.title === 'string' ? row.title : null, updated_at: text(row.updated_at) };
    })
    .filter(present);
}

/** The newest 50 messages of a conversation, oldest first. */
export async function readMessages(conversationId: string): Promise<StoredMessage[]> {
  const { data, error } = await supabase
    .from('messages')
    .select('id,role,content,mode,expression,created_at')
    .eq('conversation_id', conversationId)
    .order('created_at', { ascending: false })
    .limit(50);
  if (error) failWith('대화를 불러오지 못했어요', error);
  return rows(data)
    .map((row): StoredMessage | null => {
      const id = isObject(row) ? idOf(row.id) : null;
      if (!isObject(row) || id === null) return null;
      return { id, role: text(row.role), content: text(row.content), mode: row.mode, expression: row.expression };
    })
    .filter(present)
    .reverse();
}

export async function readActions(messageIds: readonly string[]): Promise<ActionRecord[]> {
  const { data, error } = await supabase
    .from('pending_actions')
    .select(ACTION_COLUMNS)
    .in('message_id', [...messageIds])
    .order('created_at', { ascending: true });
  if (error) failWith('할 일을 불러오지 못했어요', error);
  return rows(data).map(toActionRecord).filter(present);
}

export async function readMemories(messageIds: readonly string[]): Promise<MemoryRecord[]> {
  const { data, error } = await supabase
    .from('memories')
    .select('id,content,message_id')
    .in('message_id', [...messageIds]);
  if (error) failWith('기억을 불러오지 못했어요', error);
  return rows(data).map(toMemoryRecord).filter(present);
}

/** Everything the assistant remembers, newest first, for the memories dialog. */
export async function readAllMemories(): Promise<StoredMemory[]> {
  const { data, error } = await supabase
    .from('memories')
    .select('id,content,category,source,created_at')
    .order('created_at', { ascending: false });
  if (error) throw new Error(sentenceOr('기억을 불러오지 못했어요', '불러오지 못했어요', error));
  return rows(data)
    .map((row): StoredMemory | null => {
      const memory = toMemoryRecord(row);
      if (!memory || !isObject(row)) return null;
      return {
        ...memory,
        category: typeof row.category === 'string' ? row.category : null,
        source: typeof row.source === 'string' ? row.source : null,
        created_at: text(row.created_at),
      };
    })
    .filter(present);
}

/** Deletes one memory; raises "기억을 지우지 못했어요: …" (or "지우지 못했어요" with no message). */
export async function deleteMemory(id: string): Promise<void> {
  const { error } = await supabase.from('memories').delete().eq('id', id);
  if (error) throw new Error(sentenceOr('기억을 지우지 못했어요', '지우지 못했어요', error));
}

export type Decision = 'apply' | 'cancel';

const DECISION_PROCEDURES: Record<Decision, string> = {
  apply: 'apply_pending_action',
  cancel: 'cancel_pending_action',
};

async function callActionProcedure(name: string, id: string, fallback: string): Promise<unknown> {
  const { data, error } = await supabase.rpc(name, { p_id: id });
  if (error) throw new Error(serviceMessage(error) ?? fallback);
  return isObject(data) ? data.status : undefined;
}

/** Applies or cancels a pending action and answers its new status. */
export async function decideAction(id: string, decision: Decision): Promise<string> {
  const status = await callActionProcedure(DECISION_PROCEDURES[decision], id, '저장하지 못했어요');
  if (typeof status !== 'string') throw new Error('저장하지 못했어요');
  return status;
}

/** Undoes an applied action; answers the service's status (`reverted`, `too_late`, `changed`, …). */
export function revertAction(id: string): Promise<unknown> {
  return callActionProcedure('revert_pending_action', id, '되돌리지 못했어요');
}

/** The signed-in user's current access token, refreshed by the client when it is about to expire. */
export async function currentAccessToken(): Promise<string | null> {
  const { data } = await supabase.auth.getSession();
  return data.session?.access_token ?? null;
}
