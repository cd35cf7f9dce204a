import { Button } from '../foundation/Button';
import { AutosaveSwitch } from './AutosaveSwitch';
import type { ConversationItem } from './chatData';
import { conversationDate } from './dates';

export interface ConversationListProps {
  conversations: ConversationItem[];
  openId: string | null;
  sending: boolean;
  onOpen: (id: string) => void;
  onNew: () => void;
  onShowMemories: () => void;
}

export function ConversationList({
  conversations,
  openId,
  sending,
  onOpen,
  onNew,
  onShowMemories,
}: ConversationListProps) {
  const now = new Date();
  return (
    <aside className="chat__list">
      <div className="chat__list-head">
        <h2 className="chat__list-title">대화</h2>
        <Button variant="weak" className="chat__new" disabled={sending} onClick={onNew}>
          새 대화
        </Button>
      </div>
      <nav className="chat__items" aria-label="대화">
        {conversations.length === 0 ? <p className="chat__list-empty">아직 대화가 없어요</p> : null}
        {conversations.map((item) => (
          <button
            key={item.id}
            type="button"
            className={item.id === openId ? 'chat__item is-open' : 'chat__item'}
            aria-current={item.id === openId ? 'true' : undefined}
            disabled={sending}
            onClick={() => onOpen(item.id)}
          >
            <span className="chat__item-title">{item.title ?? '제목 없는 대화'}</span>
            <span className="chat__item-date">{conversationDate(item.updated_at, now)}</span>
          </button>
        ))}
      </nav>
      <div className="chat__list-foot">
        <button type="button" className="chat__memories" onClick={onShowMemories}>
          느긋이가 기억하는 것
        </button>
        <AutosaveSwitch />
      </div>
    </aside>
  );
}
