import { useCallback, useEffect, useRef, useState } from 'react';
import { Chip } from '../foundation/Chip';
import { ErrorLine } from '../foundation/Field';
import { LoadingLine } from '../foundation/frames';
import { OverlayDialog } from '../foundation/OverlayDialog';
import { serviceMessage } from '../foundation/serviceErrors';
import { type StoredMemory, deleteMemory, readAllMemories } from './chatData';
import { monthDay } from './dates';

const TITLE = '느긋이가 기억하는 것';
const SOURCE_LABELS: ReadonlyMap<string, string> = new Map([
  ['onboarding', '처음 설정'],
  ['chat', '채팅'],
  ['manual', '직접'],
]);

type ListState = { kind: 'loading' } | { kind: 'error'; message: string } | { kind: 'ready'; memories: StoredMemory[] };

export function MemoriesDialog({ onClose }: { onClose: () => void }) {
  const [list, setList] = useState<ListState>({ kind: 'loading' });
  const [deleteError, setDeleteError] = useState<string | null>(null);
  const [deleting, setDeleting] = useState<string | null>(null);
  // A read that an older one overtakes is dropped.
  const latest = useRef(0);
  // After a deletion the focus goes to the row that took the deleted one's place, so the keyboard
  // carries on down the list instead of falling out of the dialog.
  const listBox = useRef<HTMLDivElement>(null);
  const refocusAt = useRef<number | null>(null);

  useEffect(() => {
    const at = refocusAt.current;
    const box = listBox.current;
    if (at === null || deleting !== null || !box) return;
    refocusAt.current = null;
    const buttons = [...box.querySelectorAll<HTMLButtonElement>('.memories__item button')];
    (buttons[Math.min(at, buttons.length - 1)] ?? box.closest<HTMLElement>('[role="dialog"]'))?.focus();
  }, [list, deleting]);

  const load = useCallback(async () => {
    const ticket = ++latest.current;
    let next: ListState;
    try {
      next = { kind: 'ready', memories: await readAllMemories() };
    } catch (error) {
      next = { kind: 'error', message: serviceMessage(error) ?? '불러오지 못했어요' };
    }
    if (ticket === latest.current) setList(next);
  }, []);

  useEffect(() => {
    void load();
    return () => {
      latest.current++;
    };
  }, [load]);

  async function handleDelete(id: string) {
    if (list.kind === 'ready') refocusAt.current = list.memories.findIndex((memory) => memory.id === id);
    setDeleting(id);
    setDeleteError(null);
    try {
      await deleteMemory(id);
    } catch (error) {
      setDeleteError(serviceMessage(error) ?? '지우지 못했어요');
    }
    await load();
    setDeleting(null);
  }

  return (
    <OverlayDialog title={TITLE} onClose={onClose} className="memories">
      <p className="memories__intro">채팅에 쓰이는 기억이에요. 틀렸거나 싫은 건 지워 주세요</p>
      {deleteError ? <ErrorLine>{deleteError}</ErrorLine> : null}
      <div ref={listBox}>
        <MemoryList list={list} deleting={deleting} onDelete={(id) => void handleDelete(id)} />
      </div>
    </OverlayDialog>
  );
}

interface MemoryListProps {
  list: ListState;
  deleting: string | null;
  onDelete: (id: string) => void;
}

function MemoryList({ list, deleting, onDelete }: MemoryListProps) {
  if (list.kind === 'loading') return <LoadingLine />;
  if (list.kind === 'error') return <ErrorLine>{list.message}</ErrorLine>;
  if (list.memories.length === 0) return <p className="memories__empty">아직 기억하는 게 없어요</p>;
  return (
    <ul className="memories__list">
      {list.memories.map((memory) => (
        <li key={memory.id} className="memories__item">
          <span className="memories__content">
            {memory.content}
            <small className="memories__meta">
              {' · '}
              {SOURCE_LABELS.get(memory.source ?? '') ?? memory.source ?? ''}
              {' · '}
              {monthDay(memory.created_at)}
            </small>
          </span>
          <Chip disabled={deleting !== null} onClick={() => onDelete(memory.id)}>
            지우기
          </Chip>
        </li>
      ))}
    </ul>
  );
}
