import { GameView } from './GameView';

/** The `game` page of the main window. */
export default function GamePage() {
  return <GameView />;
}
