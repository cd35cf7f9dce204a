import { Shell } from '../foundation/Shell';
import { startScreens } from '../foundation/start';
import { SCREENS } from './pageRegistry';

startScreens(<Shell screens={SCREENS} />);
